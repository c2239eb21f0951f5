/*
 * Edits the login servers and the camera mode and keeps them in Client.ini. One class serves two
 * windows: the plain one chooses between cloud and self-hosted server, and the advanced one,
 * opened from it, edits the three cloud addresses. Values move from the ini file to members to
 * edit fields when the window is created, and back in that order on OK. Radio clicks change only
 * what is shown; the stored type in m_nServerType follows on OK. GetServerList works without the
 * window being shown and builds the list that the login page connects with.
 */
#include "app/DlgNetSet.h"

#include <QScreen>

#include "Common/AppInfo.h"
#include "Common/ConfigManger.h"
#include "Common/Fonts.h"
#include "Common/SkinStyle.h"
#include "Common/Utility.h"
#include "platform/core/Profile.h"
#include "ui/ControlStateRules.h"
#include "ui/EditXP.h"
#include "ui/KzPngButton.h"
#include "ui/TransparentStatic.h"
#include "ui/UiHost.h"

namespace {

int Px(double v) {
  return kz::ui::ScalePx(v, g_fExchangePW);
}
// Position and size are scaled separately, each through the single-value overload above.
QRect Px(int x, int y, int w, int h) {
  return QRect(Px(x), Px(y), Px(w), Px(h));
}

constexpr COLORREF CLR_WHITE = RGB(255, 255, 255);
constexpr COLORREF CLR_BLACK = RGB(0, 0, 0);
constexpr COLORREF CLR_GREY = RGB(110, 111, 111);
constexpr COLORREF CLR_BLUE = RGB(66, 143, 239);

// The index ties key, member and edit field together: entry i belongs to m_editServer[i] and to
// the member numbered i + 1.
const char* const kServerKeys[3] = {"server1", "server2", "server3"};

QString Ini() {
  return g_ConfigManger.GetClientIniPath();
}

// Lets LayOut place buttons and other widgets alike, since the buttons are moved through their own
// MoveWindow.
void Place(QWidget* w, const QRect& r) {
  if (auto* b = qobject_cast<CKzPngButton*>(w)) {
    b->MoveWindow(r.x(), r.y(), r.width(), r.height());
  } else {
    w->setGeometry(r);
  }
}

}  // namespace

// Makes the controls and connections only, so Edit, Button and Label can be used at once.
// Contents, styles and texts follow in OnInitDialog, when the window is created.
CDlgNetSet::CDlgNetSet(QWidget* parent) : CDlgCommon(parent) {
  m_bSwallowKeys = 1;
  m_lblTitle = new CTransparentStatic(this, IDC_TITLE);
  m_lblAdvTitle = new CTransparentStatic(this, IDC_ADV_TITLE);
  m_lblType = new CTransparentStatic(this, IDC_TYPE_LABEL);
  m_lblSelf = new CTransparentStatic(this, IDC_SELF_LABEL);
  m_lblNote = new CTransparentStatic(this, IDC_NOTE);
  m_lblCamera = new CTransparentStatic(this, IDC_CAMERA_LABEL);
  const int labelIds[3] = {IDC_LABEL1, IDC_LABEL2, IDC_LABEL3};
  const int editIds[3] = {IDC_SERVER1, IDC_SERVER2, IDC_SERVER3};
  for (int i = 0; i < 3; ++i) {
    m_lblServer[i] = new CTransparentStatic(this, labelIds[i]);
    m_editServer[i] = new CEditXP(this, editIds[i]);
  }
  m_editSelf = new CEditXP(this, IDC_SERVERSELF);
  m_btnOk = new CKzPngButton(this, IDOK);
  m_btnClose = new CKzPngButton(this, IDC_CLOSE);
  m_btnAdvanced = new CKzPngButton(this, IDC_ADVANCED);
  // The radios are independent buttons without a group; OnServerTypeClick and OnCameraClick keep
  // one of each pair checked.
  m_radioCloud = MakeRadio(IDC_TYPE_CLOUD);
  m_radioSelf = MakeRadio(IDC_TYPE_SELF);
  m_radioOneCamera = MakeRadio(IDC_ONE_CAMERA);
  m_radioManyCameras = MakeRadio(IDC_MANY_CAMERAS);
  connect(m_btnOk, &QAbstractButton::clicked, this, [this] { OnOK(); });
  connect(m_btnClose, &QAbstractButton::clicked, this, [this] { OnCancel(); });
  connect(m_btnAdvanced, &QAbstractButton::clicked, this, [this] { OnAdvanced(); });
  connect(m_radioCloud, &QAbstractButton::clicked, this, [this] { OnServerTypeClick(0); });
  connect(m_radioSelf, &QAbstractButton::clicked, this, [this] { OnServerTypeClick(1); });
  connect(m_radioOneCamera, &QAbstractButton::clicked, this, [this] { OnCameraClick(true); });
  connect(m_radioManyCameras, &QAbstractButton::clicked, this, [this] { OnCameraClick(false); });
}

CKzPngButton* CDlgNetSet::MakeRadio(int id) {
  auto* b = new CKzPngButton(this, id);
  const QImage* off = g_ConfigManger.LoadPNG(194);
  const QImage* on = g_ConfigManger.LoadPNG(182);
  // One picture serves the four unchecked states and another the three checked ones.
  b->SetImages(off, off, off, off, on, on, on);
  b->SetImageRect(QRect(0, Px(4), Px(11), Px(11)));
  b->SetTextRect(QRect(Px(10), 0, Px(190), Px(20)));
  b->SetTextStyle(1, 0);
  b->SetTextColors(CLR_BLACK, CLR_BLUE, CLR_BLACK, CLR_BLACK);
  b->SetWhiteBack(1);
  return b;
}

// Must be called before the window is created or shown, because OnInitDialog and LayOut take their
// texts, size and visible controls from it. Returns the window so that calls can be chained.
CDlgNetSet* CDlgNetSet::SetAdvancedMode(int advanced) {
  m_bAdvanced = advanced;
  return this;
}

// Searches a fixed list, so a new edit field must be added here to be found. An unknown id gives
// null.
CEditXP* CDlgNetSet::Edit(int id) const {
  for (CEditXP* e : {m_editServer[0], m_editServer[1], m_editServer[2], m_editSelf})
    if (e->GetDlgCtrlID() == id) return e;
  return nullptr;
}

CKzPngButton* CDlgNetSet::Button(int id) const {
  for (CKzPngButton* b : {m_btnOk, m_btnClose, m_btnAdvanced, m_radioCloud, m_radioSelf, m_radioOneCamera,
                          m_radioManyCameras})
    if (kz::ui::GetControlId(b) == id) return b;
  return nullptr;
}

CTransparentStatic* CDlgNetSet::Label(int id) const {
  for (CTransparentStatic* l : {m_lblTitle, m_lblAdvTitle, m_lblType, m_lblSelf, m_lblNote, m_lblServer[0],
                                m_lblServer[1], m_lblServer[2], m_lblCamera})
    if (kz::ui::GetControlId(l) == id) return l;
  return nullptr;
}

// Also used on its own after the advanced window has saved, to refresh the three addresses without
// touching the server type or the self-hosted address.
void CDlgNetSet::ReadCloudServers() {
  QString* fields[3] = {&m_server1, &m_server2, &m_server3};
  for (int i = 0; i < 3; ++i) *fields[i] = kz::profile::ReadString(Ini(), "login", kServerKeys[i]).left(255).trimmed();
}

void CDlgNetSet::ReadStored() {
  ReadCloudServers();
  bool ok = false;
  // Nine characters at most keep the number within an int. A missing entry defaults to "0" and
  // means cloud, while "2" or "abc" ends up as self-hosted.
  const int type = kz::profile::ReadString(Ini(), "login", "ServerType", "0").left(9).trimmed().toInt(&ok);
  // Anything but 0 counts as the self-hosted server.
  m_nServerType = (ok && type == 0) ? 0 : 1;
  m_serverSelf = kz::profile::ReadString(Ini(), "login", "serverself").left(255).trimmed();
}

BOOL CDlgNetSet::OnInitDialog() {
  CDlgCommon::OnInitDialog();
  // Reading comes first, since the next two calls show the members; LayOut at the end relies on
  // the radio set by SetServerType.
  ReadStored();
  SetServerType(m_nServerType);
  UpdateData(false);

  m_lblTitle->SetAlignLeft()->SetTextColor(CLR_WHITE)->SetLineAlignment(1);
  m_lblAdvTitle->SetAlignLeft()->SetTextColor(CLR_WHITE)->SetLineAlignment(1);
  m_lblType->SetAlignLeft()->SetTextColor(CLR_BLACK);
  m_lblSelf->SetAlignLeft()->SetTextColor(CLR_BLACK);
  m_lblNote->SetAlignLeft()->SetTextColor(CLR_GREY);
  m_lblCamera->SetAlignLeft()->SetTextColor(CLR_BLACK);
  for (CTransparentStatic* label : m_lblServer) label->SetAlignLeft()->SetTextColor(CLR_BLACK);
  for (CEditXP* e : {m_editServer[0], m_editServer[1], m_editServer[2], m_editSelf}) {
    e->SetBorderColor(g_clrLine);
    e->setFont(g_fontDefault);
  }
  m_btnOk->SetImages(g_ConfigManger.LoadPNG(178), g_ConfigManger.LoadPNG(176), g_ConfigManger.LoadPNG(176),
                     nullptr, nullptr, nullptr, nullptr);
  m_btnOk->SetDrawText(1)->SetTextColors(CLR_WHITE, CLR_WHITE, CLR_WHITE, CLR_WHITE);
  m_btnClose->SetImages(g_ConfigManger.LoadPNG(162), g_ConfigManger.LoadPNG(160), g_ConfigManger.LoadPNG(160),
                        nullptr, nullptr, nullptr, nullptr);
  m_btnClose->SetBkColor(g_SkinStyle.clrTitleBand);
  m_btnAdvanced->SetTextStyle(1, 0);
  m_btnAdvanced->SetWhiteBack(1);
  m_btnAdvanced->SetTextColors(CLR_BLUE, CLR_GREY, CLR_BLUE, CLR_BLUE);
  ApplyTexts();
  // The camera choice comes from the running program's global setting, not from the ini file.
  m_radioOneCamera->SetChecked(g_bVideoCapMode ? 1 : 0);
  m_radioManyCameras->SetChecked(g_bVideoCapMode ? 0 : 1);
  LayOut();
  return TRUE;
}

// Again at every showing: the window is made once and the language may change
// in a meeting meanwhile.
void CDlgNetSet::ApplyTexts() {
  setWindowTitle(GetLangText(m_bAdvanced ? 3169 : 64));
  m_lblTitle->SetWindowText(GetLangText(64));
  m_lblAdvTitle->SetWindowText(GetLangText(3169));
  m_lblType->SetWindowText(GetLangText(3175));
  m_lblSelf->SetWindowText(GetLangText(3178));
  m_lblNote->SetWindowText(GetLangText(3181));
  m_lblCamera->SetWindowText(GetLangText(3244));
  // The same text is numbered from 1, so index 0 gives the label ending in 1.
  for (int i = 0; i < 3; ++i) m_lblServer[i]->SetWindowText(GetLangText(634) + QString::number(i + 1));
  m_btnOk->SetText(GetLangText(4));
  m_btnAdvanced->SetText(GetLangText(3172));
  m_radioCloud->SetText(GetLangText(1) + GetLangText(634));
  m_radioSelf->SetText(GetLangText(3184));
  m_radioOneCamera->SetText(GetLangText(3247));
  m_radioManyCameras->SetText(GetLangText(3250));
}

// Changes the display only; m_nServerType keeps the saved type until OK. Type 1 is self-hosted,
// anything else selects cloud.
void CDlgNetSet::SetServerType(int type) {
  const bool self = type == 1;
  m_radioCloud->SetChecked(self ? 0 : 1);
  m_radioSelf->SetChecked(self ? 1 : 0);
  // The advanced window keeps these controls hidden, so their visibility must not be touched
  // there.
  if (!m_bAdvanced) {
    m_lblSelf->setVisible(self);
    m_editSelf->setVisible(self);
    m_btnAdvanced->setVisible(!self);
    m_lblNote->setVisible(true);
  }
}

// Computes positions and visibility from the mode, the checked radio and the stored type, so it
// must run again after any of them changes. Both modes share one set of controls, and those of the
// other mode are hidden.
void CDlgNetSet::LayOut() {
  resize(Px(304), Px(m_bAdvanced ? 207 : 257));
  Place(m_lblTitle, Px(12, 8, 230, 17));
  Place(m_lblAdvTitle, Px(12, 8, 230, 17));
  Place(m_btnClose, Px(275, 7, 16, 16));
  Place(m_btnOk, m_bAdvanced ? Px(229, 160, 55, 24) : Px(216, 225, 55, 24));
  for (int i = 0; i < 3; ++i) {
    // Rows are 29 units apart, so the labels start at 62, 91 and 120, and the edit fields 2 units
    // higher.
    Place(m_lblServer[i], Px(42, 62 + 29 * i, 63, 17));
    Place(m_editServer[i], Px(115, 60 + 29 * i, 160, 23));
  }
  Place(m_lblType, Px(12, 40, 83, 17));
  Place(m_radioCloud, Px(22, 60, 157, 20));
  const bool self = m_radioSelf->GetChecked() != 0;
  // Language 1 gets a wider area for the caption of the advanced link.
  const int w = g_ConfigManger.GetLanguage() == 1 ? 120 : 55;
  Place(m_btnAdvanced, Px(32, 81, w, 20));
  // With cloud selected, the advanced link sits at 81 between the two radios, so the second one
  // moves down to 105. With self-hosted selected the link is hidden and the radio moves up to 85,
  // with its address field below at 110.
  Place(m_radioSelf, self ? Px(22, 85, 215, 20) : Px(22, 105, 215, 20));
  Place(m_lblSelf, self ? Px(32, 110, 100, 17) : Px(32, 130, 100, 17));
  Place(m_editSelf, self ? Px(101, 110, 160, 20) : Px(101, 130, 160, 20));
  Place(m_lblNote, self ? Px(32, 133, 250, 34) : Px(32, 130, 250, 34));
  // The camera rows follow the stored type, not a click on the radios.
  const bool storedSelf = m_nServerType == 1;
  Place(m_lblCamera, storedSelf ? Px(12, 171, 157, 20) : Px(12, 168, 157, 20));
  Place(m_radioOneCamera, storedSelf ? Px(22, 189, 160, 20) : Px(22, 186, 160, 20));
  Place(m_radioManyCameras, storedSelf ? Px(22, 211, 190, 20) : Px(22, 208, 190, 20));

  const bool adv = m_bAdvanced != 0;
  m_lblAdvTitle->setVisible(adv);
  for (int i = 0; i < 3; ++i) {
    m_lblServer[i]->setVisible(adv);
    m_editServer[i]->setVisible(adv);
  }
  for (QWidget* w2 : std::initializer_list<QWidget*>{m_lblTitle, m_lblType, m_radioCloud, m_radioSelf, m_lblCamera,
                                                     m_radioOneCamera, m_radioManyCameras, m_lblNote})
    w2->setVisible(!adv);
  // The address row and the advanced link exclude each other in the plain window, and the advanced
  // window shows neither.
  if (adv) {
    for (QWidget* w2 : std::initializer_list<QWidget*>{m_lblSelf, m_editSelf, m_btnAdvanced}) w2->setVisible(false);
  } else {
    m_lblSelf->setVisible(self);
    m_editSelf->setVisible(self);
    m_btnAdvanced->setVisible(!self);
  }
}

// Copies between the members and the four edit fields, in the direction given: true reads the
// fields, false overwrites them. The radios are not included.
void CDlgNetSet::UpdateData(bool fromControls) {
  QString* fields[3] = {&m_server1, &m_server2, &m_server3};
  for (int i = 0; i < 3; ++i) {
    if (fromControls) {
      *fields[i] = m_editServer[i]->text();
    } else {
      m_editServer[i]->setText(*fields[i]);
    }
  }
  if (fromControls) {
    m_serverSelf = m_editSelf->text();
  } else {
    m_editSelf->setText(m_serverSelf);
  }
}

void CDlgNetSet::ShowOnMonitor(QScreen* screen) {
  if (!IsCreated()) Create(parentWidget());
  setFocus();
  ApplyTexts();
  // Goes back to the saved type, so a radio click from an earlier showing that was not confirmed
  // is dropped.
  SetServerType(m_nServerType);
  LayOut();
  // Centring comes after LayOut because the height depends on the mode. Without a screen the
  // window stays where it is.
  if (screen != nullptr) move(screen->availableGeometry().center() - rect().center());
  show();
  raise();
  activateWindow();
  update();
}

QString CDlgNetSet::GetServerList() {
  // The fields are filled from the ini file during creation; without this a login before the first
  // showing would read empty fields.
  if (!IsCreated()) Create(parentWidget());
  UpdateData(true);
  // The type is the one last saved, and self-hosted returns its single address alone, ignoring the
  // cloud servers.
  if (m_nServerType == 1) return m_serverSelf.trimmed();
  QStringList list;
  // Empty entries are skipped so that no stray separators appear: "a", "" and "b" give "a;b", and
  // three empty fields give an empty string.
  for (const QString& s : {m_server1, m_server2, m_server3})
    if (!s.trimmed().isEmpty()) list << s.trimmed();
  return list.join(QLatin1Char(';'));
}

void CDlgNetSet::OnServerTypeClick(int type) {
  CKzPngButton* clicked = type == 1 ? m_radioSelf : m_radioCloud;
  // A click on the radio already selected must change nothing; otherwise it would act as a switch
  // and not as a choice.
  if (clicked->GetChecked() != 0) return;
  SetServerType(type);
  LayOut();
}

void CDlgNetSet::OnCameraClick(bool one) {
  CKzPngButton* clicked = one ? m_radioOneCamera : m_radioManyCameras;
  if (clicked->GetChecked() != 0) return;
  // Only the display changes here; g_bVideoCapMode and the ini file follow in OnOK.
  m_radioOneCamera->SetChecked(one ? 1 : 0);
  m_radioManyCameras->SetChecked(one ? 0 : 1);
}

void CDlgNetSet::OnAdvanced() {
  // Keeps a further click from opening a second advanced window.
  if (m_advanced) return;
  // The same class in its other mode, without a parent and deleting itself when closed. It shares
  // no members with this window, so the ini file carries the changes across.
  auto* adv = new CDlgNetSet(nullptr);
  adv->SetAdvancedMode(1);
  adv->setAttribute(Qt::WA_DeleteOnClose);
  adv->setWindowModality(Qt::ApplicationModal);
  connect(adv, &QDialog::finished, this, [this](int result) {
    if (result != IDOK) return;
    // The advanced window has written new addresses. Without reading them back, the next OK here
    // would write this window's old ones over them.
    ReadCloudServers();
    UpdateData(false);
  });
  m_advanced = adv;
  adv->open();
}

// Reads the fields first, then trims and stores them. Both windows write the three cloud
// addresses; in the plain window these fields are hidden but still hold the current values.
void CDlgNetSet::OnOK() {
  UpdateData(true);
  QString* fields[3] = {&m_server1, &m_server2, &m_server3};
  for (int i = 0; i < 3; ++i) {
    *fields[i] = fields[i]->trimmed();
    kz::profile::WriteString(Ini(), "login", kServerKeys[i], *fields[i]);
  }
  // The type, self-hosted address and camera controls are hidden in the advanced window, so it
  // must not save their state.
  if (!m_bAdvanced) {
    if (m_radioCloud->GetChecked() != 0) {
      m_nServerType = 0;
      kz::profile::WriteString(Ini(), "login", "ServerType", QStringLiteral("0"));
    } else {
      m_nServerType = 1;
      kz::profile::WriteString(Ini(), "login", "ServerType", QStringLiteral("1"));
      m_serverSelf = m_serverSelf.trimmed();
      // Written only when self-hosted is selected, so saving with cloud selected leaves the stored
      // self-hosted address as it was.
      kz::profile::WriteString(Ini(), "login", "serverself", m_serverSelf);
    }
    g_bVideoCapMode = m_radioOneCamera->GetChecked() != 0 ? 1 : 0;
    kz::profile::WriteString(Ini(), "appinfo", "bVideoCapMode", QString::number(g_bVideoCapMode));
  }
  // Comes after the writes, because the handler that the plain window connects to finished reads
  // the ini file.
  EndDialog(IDOK);
}

void CDlgNetSet::OnCancel() {
  // Puts the members' values back into the fields. The window object is kept after closing and
  // GetServerList reads the fields, so text left from a cancelled edit would otherwise be used for
  // the next login.
  UpdateData(false);
  EndDialog(IDCANCEL);
}
