/*
 * Turns a model index into a name or a ready controller. Creation runs in a fixed order: the model
 * is constructed, initialised, then given its address, and a failure on the way yields null with
 * nothing left allocated. The caller owns the result and gives it back through ReleaseJVPTZ.
 */
#include "media/CameraCtrl.h"

#include <QtGlobal>

namespace {

// Indexed by the PTZ_ constants, so the order must match them and the cases in NewModel.
constexpr const char16_t* kModelNames[PTZ_TYPE_COUNT] = {
    u"SONY_EVI", u"SU_320",  u"SU_301P", u"TAC",      u"VIDEOTREC_PWT",
    u"PELCO_D",  u"VC_C50i", u"PELCO_P", u"PELCO_P1", u"PELCO_SD",
};

ICameraCtrl* NewModel(int nType) {
  switch (nType) {
    case PTZ_SONY_EVI:
      return new CCameraControler_EVI_D31;
    case PTZ_SU_320:
      return new CCameraControler_SU_320;
    case PTZ_SU_301P:
      return new CCameraControler_SU_301P;
    case PTZ_TAC:
      return new CCameraControler_TAC;
    case PTZ_VIDEOTREC_PWT:
      return new CCameraControler_PWT;
    case PTZ_PELCO_D:
      return new CCameraControler_PELCO_D;
    case PTZ_VC_C50i:
      return new CCameraControler_VC_C50i;
    case PTZ_PELCO_P:
      return new CCameraControler_PELCO_P;
    case PTZ_PELCO_P1:
      return new CCameraControler_PELCO_P1;
    case PTZ_PELCO_SD:
      return new CCameraControler_PELCO_SD;
    default:
      return nullptr;
  }
}

}  // namespace

int CCameraControler::Init(QObject* /*pWnd*/) {
  return 1;
}

void CCameraControler::SetAddress(int /*nAddress*/) {}

int GetPTZTypeCount() {
  return PTZ_TYPE_COUNT;
}

int GetPTZTypeName(int nIndex, char16_t* pszBuf, unsigned nBufLen) {
  if (nIndex < 0 || nIndex >= PTZ_TYPE_COUNT || !pszBuf) return 0;
  const char16_t* name = kModelNames[nIndex];
  unsigned len = 0;
  while (name[len]) ++len;
  // The terminator needs a place too: "SU_320" has six units and fits only from nBufLen 7 up.
  // Nothing is written when it does not fit.
  if (len >= nBufLen) return 0;
  for (unsigned i = 0; i <= len; ++i) pszBuf[i] = name[i];
  return static_cast<int>(len);
}

ICameraCtrl* CreateJVPTZ(int nType, int nAddress, QObject* pWnd) {
  ICameraCtrl* ctrl = NewModel(nType);
  if (!ctrl) return nullptr;
  // Every model derives from CCameraControler.
  auto* model = static_cast<CCameraControler*>(ctrl);
  qDebug("CreateJVPTZ 111111");
  if (model->Init(pWnd)) {
    model->SetAddress(nAddress);
  } else {
    qDebug("CreateJVPTZ 222");
    delete ctrl;
    return nullptr;
  }
  qDebug("CreateJVPTZ 33");
  return ctrl;
}

// Takes the address of the caller's pointer so that it can be nulled, which makes a second release
// harmless.
void ReleaseJVPTZ(ICameraCtrl** ppCtrl) {
  if (ppCtrl && *ppCtrl) {
    delete *ppCtrl;
    *ppCtrl = nullptr;
  }
}
