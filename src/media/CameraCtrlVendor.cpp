// The two models driven through a camera vendor's shared library. The
// libraries are looked up by name in the system's library path; without them
// (or without an export) the operations do nothing, as on a machine where the
// vendor's software is not installed.
#include <dlfcn.h>

#include <cstring>

#include "media/CameraCtrl.h"
#include "platform/core/Log.h"

class CVendorLibrary {
 public:
  explicit CVendorLibrary(const char* soname) : m_handle(dlopen(soname, RTLD_NOW | RTLD_LOCAL)) {
    if (!m_handle) LOG_DEBUG("camera library %s not available", soname);
  }
  ~CVendorLibrary() {
    if (m_handle) dlclose(m_handle);
  }
  CVendorLibrary(const CVendorLibrary&) = delete;
  CVendorLibrary& operator=(const CVendorLibrary&) = delete;

  template <typename Fn>
  void Resolve(const char* name, Fn*& fn) const {
    fn = m_handle ? reinterpret_cast<Fn*>(dlsym(m_handle, name)) : nullptr;
  }

 private:
  void* m_handle;
};

// SU-320: libCDll.so, export "ZX_Control" (int command, int address).
CCameraControler_SU_320::CCameraControler_SU_320() : m_pLib(std::make_unique<CVendorLibrary>("libCDll.so")) {
  m_pLib->Resolve("ZX_Control", m_pfnControl);
}

CCameraControler_SU_320::~CCameraControler_SU_320() = default;

int CCameraControler_SU_320::Control(int nCommand) {
  if (!m_pfnControl) return 0;
  m_pfnControl(nCommand, m_nAddress);
  return 1;
}

// SU-301P: libCDLL_301P.so, C exports MotoUp, MotoDown, MotoRight, MotoLeft,
// OpenCam, CloseCam, GetCamNum, GetCamName.
CCameraControler_SU_301P::CCameraControler_SU_301P()
    : m_pLib(std::make_unique<CVendorLibrary>("libCDLL_301P.so")) {
  m_pLib->Resolve("MotoUp", m_pfnMotoUp);
  m_pLib->Resolve("MotoDown", m_pfnMotoDown);
  m_pLib->Resolve("MotoRight", m_pfnMotoRight);
  m_pLib->Resolve("MotoLeft", m_pfnMotoLeft);
  m_pLib->Resolve("OpenCam", m_pfnOpenCam);
  m_pLib->Resolve("CloseCam", m_pfnCloseCam);
  m_pLib->Resolve("GetCamNum", m_pfnGetCamNum);
  m_pLib->Resolve("GetCamName", m_pfnGetCamName);
}

CCameraControler_SU_301P::~CCameraControler_SU_301P() = default;

int CCameraControler_SU_301P::Move(void (*pfnMove)()) {
  if (m_pfnGetCamNum) m_pfnGetCamNum();
  if (m_pfnGetCamName) {
    char name[512];
    std::memset(name, 0, sizeof name);
    m_pfnGetCamName(0, name);
  }
  if (m_pfnOpenCam) m_pfnOpenCam(0);
  if (!pfnMove) {
    if (m_pfnCloseCam) m_pfnCloseCam();
    return 0;
  }
  pfnMove();
  return 1;
}
