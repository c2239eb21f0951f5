/*
 * Fills a form of audio and video device settings from a device record and collects it back into
 * one. ShowForMedia decides whose record it is: my own is read with the help of a thread, whose
 * message leads to FillOwn, while another participant's is asked for by command and comes in
 * through OnHandleRespParamFrom. Both ways end in Fill, which turns the record into a DeviceForm
 * for the controls; OnApply goes the other way and passes on the parameters if something changed.
 * Working picks m_local or m_peer by m_bRemote, and m_bFilling keeps list changes made by code
 * from counting as the user's choice of camera.
 */
#include "settings/DlgDevice.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <any>
#include <cstring>
#include <system_error>
#include <thread>

#include "Common/AppInfo.h"
#include "Common/ConfigManger.h"
#include "Common/LangText.h"
#include "Common/SkinStyle.h"
#include "conference/PeerCommands.h"
#include "media/MediaManager.h"
#include "platform/core/Log.h"
#include "settings/DlgCameraProperties.h"
#include "settings/DlgPTZ.h"
#include "settings/SettingsControls.h"
#include "ui/ComboBoxXP.h"
#include "ui/KzPngButton.h"
#include "ui/TransparentStatic.h"
#include "ui/UiHost.h"

using namespace kz::settings;

namespace {
// My own device lists are back: wParam the reading's turn, the lists as payload.
constexpr UINT kOwnDevicesMsg = WM_USER + 0x180;
}  // namespace

namespace {

// A row in this table is enough to get a label: its id, text and place are read by the
// constructor, SetCaptions and LayOut. Positions are unscaled and go through Px when laid out.
struct Label {
  int id, text, x, y, w, h;
  bool bold;
};
constexpr Label kLabels[] = {
    {1145, LANG_ID(520), 12, 7, 220, 17, false},  {1146, LANG_ID(523), 22, 43, 100, 20, true},
    {1148, LANG_ID(526), 32, 76, 81, 17, false},  {1149, LANG_ID(529), 32, 109, 81, 17, false},
    {1150, LANG_ID(532), 32, 142, 81, 17, false}, {1276, LANG_ID(2395), 50, 173, 90, 17, false},
    {1271, LANG_ID(541), 163, 173, 150, 17, false}, {1151, LANG_ID(556), 22, 208, 100, 20, true},
    {1152, LANG_ID(559), 32, 241, 81, 17, false}, {1153, LANG_ID(562), 32, 274, 83, 17, false},
    {1156, LANG_ID(571), 32, 307, 81, 17, false}, {1155, LANG_ID(568), 32, 340, 81, 17, false},
};
struct Box {
  int id, x, y, w, h;
};
constexpr Box kCombos[] = {
    {1118, 103, 74, 250, 23},  {1119, 103, 107, 250, 23}, {1120, 103, 140, 250, 23},
    {1129, 103, 239, 250, 23}, {1130, 103, 272, 161, 23}, {1134, 103, 305, 250, 23},
    {1133, 103, 338, 250, 23},
};
struct Btn {
  int id, text, x, y, w, h;
};
constexpr Btn kButtons[] = {
    {1029, 0, 373, 4, 22, 20},           {1128, 0, 34, 175, 14, 14},          {1123, 0, 147, 175, 14, 14},
    {1131, LANG_ID(625), 34, 373, 71, 24}, {1387, LANG_ID(748), 115, 373, 71, 24},
    {1143, LANG_ID(619), 22, 427, 100, 23}, {1144, LANG_ID(622), 264, 427, 55, 23},
    {1147, LANG_ID(763), 339, 427, 55, 23},
};

}  // namespace

CDlgDevice::CDlgDevice(QWidget* parent, CSettingsHost* host) : CDlgCommon(parent), m_host(host) {
  m_bSwallowKeys = 1;
  OnMessage(kOwnDevicesMsg, [this](WPARAM turn, LPARAM, std::any& payload) -> LRESULT {
    auto* lists = std::any_cast<XMediaManager::AudioDeviceLists>(&payload);
    // A reading may come back after the dialog was opened again, perhaps for someone else.
    // ShowForMedia raises m_ownTurn at each opening, so lists read for turn 4 are dropped once
    // turn 5 has begun.
    if (lists == nullptr || static_cast<unsigned>(turn) != m_ownTurn || m_bRemote) return 0;
    m_bReadingOwn = false;
    FillOwn(*lists);
    return 0;
  });
  kz::wnd::MakeFrameless(this, false, true);
  for (const Label& l : kLabels) m_labels[l.id] = new CTransparentStatic(this, l.id);
  for (const Box& b : kCombos) m_combos[b.id] = MakeListCombo(this, b.id);
  for (const Btn& b : kButtons) m_buttons[b.id] = new CKzPngButton(this, b.id);
  m_ptz = new CDlgPTZ(this);
  // The engine's property page shows in our window.
  CDlgCameraProperties::Install();
  connect(Button(IDC_CLOSE), &QAbstractButton::clicked, this, [this] { HideDlg(); });
  connect(Button(IDC_CANCEL), &QAbstractButton::clicked, this, [this] { HideDlg(); });
  connect(Button(IDC_APPLY), &QAbstractButton::clicked, this, [this] { OnApply(); });
  connect(Button(IDC_DEFAULTS), &QAbstractButton::clicked, this, [this] { OnDefaults(); });
  connect(Button(IDC_PTZ), &QAbstractButton::clicked, this, [this] {
    m_ptz->ShowWindow(SW_SHOW);
    m_ptz->raise();
  });
  connect(Button(IDC_PROPERTIES), &QAbstractButton::clicked, this, [this] {
    const int row = Combo(IDC_CAMERA)->currentIndex();
    XMediaManager* media = m_host->Media();
    if (row < 0 || media == nullptr) return;
    if (IVideoLocalControl* ctrl = media->GetVideoControl(row)) ctrl->ShowPropertyPage(GetSafeHwnd());
  });
  // These image buttons serve as check boxes: a click flips the mark, and nothing is sent until
  // OnApply reads it through CurrentForm.
  for (int id : {IDC_HIGHLOSS, IDC_TCP}) {
    CKzPngButton* b = Button(id);
    connect(b, &QAbstractButton::clicked, this, [b] { b->SetChecked(b->GetChecked() ? 0 : 1); });
  }
  // The signal also comes when code clears or fills the list; without the flag ShowCameraPart
  // would call itself through OnCameraChanged.
  connect(Combo(IDC_CAMERA), &QComboBox::currentIndexChanged, this, [this](int row) {
    if (!m_bFilling) OnCameraChanged(row);
  });
}

CDlgDevice::~CDlgDevice() = default;

CComboBoxXP* CDlgDevice::Combo(int id) const {
  auto it = m_combos.find(id);
  return it == m_combos.end() ? nullptr : it->second;
}
CKzPngButton* CDlgDevice::Button(int id) const {
  auto it = m_buttons.find(id);
  return it == m_buttons.end() ? nullptr : it->second;
}

BOOL CDlgDevice::OnInitDialog() {
  CDlgCommon::OnInitDialog();
  resize(Px(404), Px(470));
  for (auto& [id, l] : m_labels) {
    l->SetAlignLeft()->SetTextColor(id == 1145 ? RGB(255, 255, 255) : RGB(51, 51, 51))->SetLineAlignment(1);
  }
  for (const Label& l : kLabels)
    if (l.bold) m_labels[l.id]->SetFontBold();
  auto images = [](CKzPngButton* b, UINT normal, UINT hover) {
    const QImage* n = g_ConfigManger.LoadPNG(normal);
    const QImage* h = g_ConfigManger.LoadPNG(hover);
    b->SetImages(n, h, h, n, nullptr, nullptr, nullptr);
  };
  images(Button(IDC_CLOSE), 162, 160);
  Button(IDC_CLOSE)->SetBkColor(g_SkinStyle.clrTitleBand);
  images(Button(IDC_APPLY), 178, 176);
  Button(IDC_APPLY)->SetDrawText(1)->SetTextColors(RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255),
                                                   RGB(255, 255, 255));
  images(Button(IDC_CANCEL), 650, 652);
  Button(IDC_CANCEL)->SetDrawText(1)->SetTextColors(RGB(136, 136, 136), RGB(136, 136, 136), RGB(136, 136, 136),
                                                    RGB(136, 136, 136));
  for (int id : {IDC_PROPERTIES, IDC_PTZ, IDC_DEFAULTS}) {
    images(Button(id), 734, 732);
    Button(id)->SetDrawText(1)->SetTextColors(RGB(102, 102, 102), RGB(102, 102, 102), RGB(102, 102, 102),
                                              RGB(51, 51, 51));
  }
  for (int id : {IDC_HIGHLOSS, IDC_TCP}) {
    const QImage* off = g_ConfigManger.LoadPNG(192);
    const QImage* on = g_ConfigManger.LoadPNG(158);
    Button(id)->SetImages(off, off, off, off, on, on, on);
  }
  // Comes before ReloadTexts, which passes the new texts on to the PTZ window only once that is
  // created.
  m_ptz->Create(this);
  m_ptz->hide();
  ReloadTexts();
  return TRUE;
}

void CDlgDevice::SetCaptions() {
  for (const Label& l : kLabels) m_labels[l.id]->SetWindowText(GetLangText(static_cast<UINT>(l.text)));
  for (const Btn& b : kButtons)
    if (b.text != 0) Button(b.id)->SetText(GetLangText(static_cast<UINT>(b.text)));
}

// Label 1276 gets more room in English. Widened from 90 to 100 it ends at 150, past the box that
// starts at 147, so that box and its label 1271 move 10 to the right.
void CDlgDevice::LayOut() {
  const bool english = g_ConfigManger.GetLanguage() == 1;
  for (const Label& l : kLabels) {
    QRect r = Px(l.x, l.y, l.w, l.h);
    if (english && l.id == 1276) r.setWidth(Px(100));
    if (english && l.id == 1271) r.moveLeft(Px(173));
    m_labels[l.id]->setGeometry(r);
  }
  for (const Box& b : kCombos) Combo(b.id)->setGeometry(Px(b.x, b.y, b.w, b.h));
  for (const Btn& b : kButtons) {
    int x = b.x;
    if (english && b.id == IDC_HIGHLOSS) x = 157;
    Button(b.id)->MoveWindow(Px(x), Px(b.y), Px(b.w), Px(b.h));
  }
}

void CDlgDevice::ReloadTexts() {
  LayOut();
  SetCaptions();
  FillQualityList();
  if (m_ptz != nullptr && m_ptz->IsCreated()) m_ptz->ReloadTexts();
}

// The room's bit-rate limit arrives with each meeting, so the list follows it at every opening too.
void CDlgDevice::FillQualityList() {
  m_levels = LoadQualityLevels(g_ConfigManger.GetConfigVideoIniPath(), g_ConfigManger.GetClientIniPath(),
                               g_AppInfo.wMaxVideoBitRate);
  CComboBoxXP* quality = Combo(IDC_QUALITY);
  // The choice is kept by row number, not by text. With row 4 chosen and a new list of three rows
  // it becomes -1, no choice; that must be set outright, as filling an empty list selects its
  // first row.
  const int keep = quality->currentIndex();
  quality->clear();
  quality->addItems(m_levels);
  quality->setCurrentIndex(keep < quality->count() ? keep : -1);
}

// --- opening and answers ----------------------------------------------------------------

void CDlgDevice::ShowForMedia(WORD mediaId) {
  ++m_ownTurn;  // a reading of my own devices still under way is not shown
  m_bReadingOwn = false;
  // The low three bits of a media id are the camera number and the rest is the user: 1027 gives
  // camera 3 of user 1024. A user other than my own id makes the dialog remote.
  m_nCamera = mediaId & 7;
  m_wTargetUser = static_cast<WORD>(mediaId - m_nCamera);
  m_bRemote = m_wTargetUser != m_wMyUserID;
  m_bFilling = true;
  // Comes before the form is filled, because Fill passes the number of rows in this list on to
  // FillDeviceForm.
  FillQualityList();
  m_bFilling = false;
  if (m_bRemote) {
    m_bFilling = true;
    // Empties what the last opening left, so no old device names stand there while the answer is
    // awaited. Apply stays off until OnHandleRespParam turns it on.
    for (int id : {IDC_CAPTURE, IDC_FORMAT, IDC_PLAYER, IDC_CAMERA, IDC_INPUT}) Combo(id)->clear();
    Combo(IDC_SIZE)->setCurrentIndex(-1);
    m_bFilling = false;
    Button(IDC_APPLY)->Enable(FALSE);
    Button(IDC_PROPERTIES)->Enable(FALSE);
    m_bPending = false;
    if (m_host->hasConference && m_host->hasConference() && m_host->transmit) {
      // Set before the question goes out: an answer that came during the call would be dropped
      // while the flag is down.
      m_bPending = true;
      m_host->transmit(m_wTargetUser, SUBCOMMAND_GETDEVPARAM, nullptr, 0);
    }
  } else {
    m_bPending = false;
    // The engine's audio lists open the sound system: they are read on a
    // thread of their own and the form is filled when they are back (by the
    // dialog's handle, dropped once it is gone).
    Button(IDC_APPLY)->Enable(FALSE);
    m_bReadingOwn = true;
    const unsigned turn = m_ownTurn;
    const HWND32 self = GetSafeHwnd();
    try {
      // The thread may outlive the dialog, so it captures copies of the handle and the turn and
      // not the dialog's pointer. The payload must stay an AudioDeviceLists, the type the message
      // handler asks any_cast for.
      std::thread([self, turn] {
        kz::PostMessage(self, kOwnDevicesMsg, turn, 0, XMediaManager::ReadAudioDeviceLists());
      }).detach();
    } catch (const std::system_error&) {
      m_bReadingOwn = false;
    }
  }
  ShowWindow(SW_SHOW);
  raise();
  QWidget* main = m_host->mainWindow ? m_host->mainWindow() : nullptr;
  QScreen* screen = main != nullptr ? main->screen() : QGuiApplication::primaryScreen();
  if (screen != nullptr) move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}

void CDlgDevice::FillOwn(const XMediaManager::AudioDeviceLists& lists) {
  std::memset(&m_local, 0, sizeof m_local);
  if (XMediaManager* media = m_host->Media()) media->GetDeviceInfo(reinterpret_cast<BYTE*>(&m_local), &lists);
  // A camera number past the last one falls back to the first: with two cameras, 2 becomes 0 and 1
  // stays.
  m_local.param.VideoCapture = m_nCamera > m_local.param.VideoCount - 1 ? 0 : static_cast<BYTE>(m_nCamera);
  Fill(m_local);
  Button(IDC_APPLY)->Enable(TRUE);
}

void CDlgDevice::OnHandleRespParamFrom(WORD fromUser, const char* payload, WORD length) {
  // Only the participant asked, while the question is open.
  if (!m_bPending || !m_bRemote || fromUser != m_wTargetUser) {
    LOG_WARN("device parameters from %d dropped: not asked (asked %d, pending %d)", fromUser, m_wTargetUser,
             m_bPending ? 1 : 0);
    return;
  }
  OnHandleRespParam(payload, length);
}

void CDlgDevice::OnHandleRespParam(const char* payload, WORD length) {
  // The payload is copied whole over m_peer, so its length has to match exactly. A wrong one
  // leaves m_bPending set, and a later answer of the right size is still taken.
  if (payload == nullptr || length != kDeviceInfoSize) {
    LOG_DEBUG("[%s:%d] <CDeviceDlg::OnHandleRespParam receive datasize=%d, needsize=%d>", "DlgDevice", __LINE__,
              payload == nullptr ? 0 : length, kDeviceInfoSize);
    return;
  }
  m_bPending = false;
  std::memcpy(&m_peer, payload, sizeof m_peer);
  // The answer names a camera of its own; the one this dialog was opened for takes its place.
  m_peer.param.VideoCapture = static_cast<BYTE>(m_nCamera);
  Fill(m_peer);
  Button(IDC_APPLY)->Enable(TRUE);
}

void CDlgDevice::HideDlg() {
  hide();
  if (m_ptz != nullptr) m_ptz->hide();
}

// --- filling and collecting ---------------------------------------------------------------

void CDlgDevice::Fill(const ST_DEVICE_INFO& block) {
  ShowForm(FillDeviceForm(block, Combo(IDC_QUALITY)->count()));
}

void CDlgDevice::ShowForm(const DeviceForm& f) {
  m_bFilling = true;
  auto list = [this](int id, const QStringList& rows, int sel) {
    CComboBoxXP* c = Combo(id);
    c->clear();
    c->addItems(rows);
    c->setCurrentIndex(sel);
  };
  list(IDC_CAPTURE, f.captures, f.capture);
  list(IDC_PLAYER, f.players, f.player);
  CComboBoxXP* formats = Combo(IDC_FORMAT);
  formats->clear();
  for (const AudioFormatEntry& e : f.formats) formats->addItem(e.name, e.id);
  formats->setCurrentIndex(f.format);
  Button(IDC_HIGHLOSS)->SetChecked(f.highLoss);
  Button(IDC_TCP)->SetChecked(f.useTcp);
  // Dropped here and raised again at once because the flag does not nest: ShowCameraPart sets it
  // for itself and clears it at its end.
  m_bFilling = false;
  ShowCameraPart(f);
}

void CDlgDevice::ShowCameraPart(const DeviceForm& f) {
  m_bFilling = true;
  // Kept for CurrentForm, which takes from it what it does not read back from the controls, such
  // as the device names.
  m_shown = f;
  CComboBoxXP* cameras = Combo(IDC_CAMERA);
  cameras->clear();
  cameras->addItems(f.cameras);
  cameras->setCurrentIndex(f.camera);
  cameras->setEnabled(!f.cameras.isEmpty());
  // The property page works on a video control of my own media manager, so the button is off for
  // another participant.
  Button(IDC_PROPERTIES)->Enable(!f.cameras.isEmpty() && !m_bRemote);
  for (const QString& name : f.inputs) LOG_DEBUG("UpdateDataVideoParam:nCurSel:%d %s", f.camera, qUtf8Printable(name));
  CComboBoxXP* inputs = Combo(IDC_INPUT);
  inputs->clear();
  inputs->addItems(f.inputs);
  inputs->setCurrentIndex(f.input);
  inputs->setEnabled(!f.inputs.isEmpty());
  CComboBoxXP* sizes = Combo(IDC_SIZE);
  sizes->clear();
  const bool camera = f.camera >= 0;
  sizes->setEnabled(camera);
  Combo(IDC_QUALITY)->setEnabled(camera);
  Button(IDC_PTZ)->Enable(camera);
  if (camera) {
    sizes->addItems(f.sizes);
    sizes->setCurrentIndex(f.size);
    sizes->setEnabled(!f.sizes.isEmpty());
    Combo(IDC_QUALITY)->setCurrentIndex(f.quality);
    m_ptz->SetValues(f.ptzType, f.ptzAddress, f.ptzPort, f.ptzBaud);
  }
  m_bFilling = false;
}

// Shows another camera's settings without losing the rest of the form: CurrentForm picks up the
// audio choices and marks as they stand, and FillCameraPart then works on that form with the
// record and the new row.
void CDlgDevice::OnCameraChanged(int row) {
  if (row < 0) return;
  ST_DEVICE_INFO& block = Working();
  block.param.VideoCapture = static_cast<BYTE>(row);
  DeviceForm f = CurrentForm();
  FillCameraPart(f, block, row, Combo(IDC_QUALITY)->count());
  ShowCameraPart(f);
}

DeviceForm CDlgDevice::CurrentForm() const {
  DeviceForm f = m_shown;
  f.capture = Combo(IDC_CAPTURE)->currentIndex();
  f.player = Combo(IDC_PLAYER)->currentIndex();
  f.format = Combo(IDC_FORMAT)->currentIndex();
  f.highLoss = Button(IDC_HIGHLOSS)->GetChecked() ? 1 : 0;
  f.useTcp = Button(IDC_TCP)->GetChecked() ? 1 : 0;
  f.camera = Combo(IDC_CAMERA)->currentIndex();
  f.input = Combo(IDC_INPUT)->currentIndex();
  f.sizes.clear();
  for (int i = 0; i < Combo(IDC_SIZE)->count(); ++i) f.sizes << Combo(IDC_SIZE)->itemText(i);
  f.size = Combo(IDC_SIZE)->currentIndex();
  f.quality = Combo(IDC_QUALITY)->currentIndex();
  m_ptz->GetValues(&f.ptzType, &f.ptzAddress, &f.ptzPort, &f.ptzBaud);
  return f;
}

void CDlgDevice::OnApply() {
  // Hiding leaves the controls' contents alone, so CurrentForm can still read them below.
  HideDlg();
  ST_DEVICE_INFO& working = Working();
  ST_DEVICE_INFO temp;
  // Copied byte by byte, padding included, so that the comparison below differs just where
  // CollectDeviceForm changed something. Plain assignment need not copy the padding.
  std::memcpy(&temp, &working, sizeof temp);
  CollectDeviceForm(CurrentForm(), temp);
  if (std::memcmp(&temp, &working, sizeof temp) == 0) return;
  if (m_bRemote) {
    if (m_host->transmit) m_host->transmit(m_wTargetUser, SUBCOMMAND_SETDEVPARAM, &temp.param, kMediaParamSize);
  } else if (XMediaManager* media = m_host->Media()) {
    media->ApplyLocalParam(reinterpret_cast<const BYTE*>(&temp), kMediaParamSize);
  }
}

// Works on a copy and just shows the result. The working record keeps its values, so OnApply finds
// the defaults as changes and passes them on, while Cancel drops them.
void CDlgDevice::OnDefaults() {
  ST_DEVICE_INFO block;
  std::memcpy(&block, &Working(), sizeof block);
  QStringList sizes;
  for (int i = 0; i < Combo(IDC_SIZE)->count(); ++i) sizes << Combo(IDC_SIZE)->itemText(i);
  ApplyDeviceDefaults(block, sizes);
  Fill(block);
}

void CDlgDevice::OnEraseBkgnd(QPainter& p) {
  // The base class paints first, or its background would cover the two frames. The upper one runs
  // from 70 to 199 around the audio rows, the lower from 232 to 406 around the video rows; moving
  // a row in the tables means checking these numbers too.
  CDlgCommon::OnEraseBkgnd(p);
  p.setPen(QColor(229, 229, 229));
  p.setBrush(Qt::NoBrush);
  p.drawRect(Px(22, 70, 360, 129));
  p.drawRect(Px(22, 232, 360, 174));
}
