/*
 * Holds the settings controls on a tall content widget that is moved up and down behind the page
 * to scroll it. Build creates the controls from the tables, and m_controls finds them by id for
 * captions, layout and handlers. m_pos is the one true scroll position: both bars and the wheel
 * propose a target, MoveTo applies it, and NavSync tells the parent. There is no apply step: a
 * change is acted on at once, usually by updating the control, writing the ini file and calling a
 * host callback.
 */
#include "settings/DlgSysSetChild.h"

#include <QDir>
#include <QFontMetrics>
#include <QFileDialog>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QWheelEvent>

#include "Common/AppInfo.h"
#include "Common/ConfigManger.h"
#include "Common/Fonts.h"
#include "Common/LangText.h"
#include "Common/SkinStyle.h"
#include "media/MediaManager.h"
#include "platform/core/Log.h"
#include "platform/core/Profile.h"
#include "settings/QtTranslations.h"
#include "settings/SettingsControls.h"
#include "settings/SettingsModels.h"
#include "ui/ComboBoxXP.h"
#include "ui/EditXP.h"
#include "ui/KzPngButton.h"
#include "ui/SkinScrollBar.h"
#include "ui/SkinScrollModel.h"
#include "ui/TransparentStatic.h"
#include "ui/UiHost.h"

using namespace kz::settings;

namespace {

QString ClientIni() {
  return g_ConfigManger.GetClientIniPath();
}
QString VideoIni() {
  return g_ConfigManger.GetConfigVideoIniPath();
}

constexpr COLORREF CLR_HEADER = RGB(155, 155, 155);
constexpr COLORREF CLR_LABEL = RGB(51, 51, 51);

// Coordinates are unscaled; LayOut passes them through Px, so changing a place needs no scaling by
// hand.
struct Place {
  int id, x, y, w, h;
};
// Every control's place on the page, page units.
constexpr Place kPlaces[] = {
    {1186, 32, 21, 54, 20},   {1253, 112, 46, 70, 20},  {1195, 192, 46, 70, 20},  {1201, 272, 46, 16, 16},
    {1285, 290, 46, 200, 20}, {1179, 32, 103, 60, 20},  {1180, 112, 103, 318, 20}, {1174, 112, 138, 196, 20},
    {1110, 318, 138, 70, 20}, {1175, 398, 138, 70, 20}, {1181, 112, 173, 118, 20}, {1176, 112, 208, 196, 20},
    {1111, 318, 208, 70, 20}, {1177, 398, 208, 70, 20}, {1301, 112, 243, 16, 16},  {1307, 130, 242, 226, 20},
    {1182, 32, 271, 68, 20},  {1200, 112, 271, 16, 16}, {1284, 130, 270, 344, 20}, {1383, 112, 296, 116, 20},
    {1354, 112, 322, 120, 20}, {1355, 250, 321, 120, 20}, {1202, 112, 350, 16, 16}, {1286, 130, 350, 120, 20},
    {1209, 112, 380, 16, 16}, {1287, 130, 380, 320, 20}, {1204, 32, 408, 68, 20},  {1346, 112, 408, 160, 20},
    {1205, 32, 465, 68, 20},  {1222, 112, 465, 361, 20}, {1203, 112, 500, 90, 20},  {1206, 32, 562, 68, 20},
    {1223, 112, 562, 123, 20}, {1226, 112, 597, 220, 20}, {1208, 112, 632, 90, 20},
};

// Captions of the labels and buttons.
constexpr std::pair<int, int> kCaptions[] = {
    {1186, LANG_ID(3004)}, {1253, LANG_ID(2647)}, {1195, LANG_ID(3172)}, {1285, LANG_ID(3382)},
    {1179, LANG_ID(2974)}, {1180, LANG_ID(2980)}, {1110, LANG_ID(2989)}, {1175, LANG_ID(2992)},
    {1181, LANG_ID(802)},  {1111, LANG_ID(2989)}, {1177, LANG_ID(2992)}, {1307, LANG_ID(1591)},
    {1182, LANG_ID(2431)}, {1284, LANG_ID(2986)}, {1383, LANG_ID(3001)}, {1354, LANG_ID(3238)},
    {1286, LANG_ID(3385)}, {1287, LANG_ID(5501)}, {1204, LANG_ID(1018)}, {1205, LANG_ID(2977)},
    {1222, LANG_ID(1897)}, {1203, LANG_ID(2056)}, {1206, LANG_ID(1033)}, {1207, LANG_ID(1267)},
    {1208, LANG_ID(3010)},
};

// These four tables decide which kind of control Build makes for an id. An id listed in kPlaces or
// kCaptions but made nowhere is passed over without error.
constexpr int kHeaders[] = {1186, 1179, 1182, 1204, 1205, 1206};
constexpr int kLabels[] = {1285, 1180, 1181, 1307, 1284, 1383, 1354, 1286, 1287, 1222, 1223, 1226};
constexpr int kButtons[] = {1253, 1195, 1110, 1175, 1111, 1177, 1203, 1207, 1208};
constexpr int kChecks[] = {1201, 1301, 1200, 1202, 1209};
// Colour buttons in their order on the page, with their images (normal, hover).
constexpr int kColourOrder[8][3] = {{1242, 258, 260},   {1238, 1068, 1070}, {1384, 294, 296},
                                    {1239, 1072, 1074}, {1240, 1076, 1078}, {1241, 1080, 1082},
                                    {1244, 1088, 1090}, {1243, 1084, 1086}};

// Shared by all pages and empty at first, in which case OnChangeFolder opens the Qt dialog.
CDlgSysSetChild::FolderChooser& Chooser() {
  static CDlgSysSetChild::FolderChooser chooser;
  return chooser;
}

}  // namespace

void CDlgSysSetChild::SetFolderChooser(FolderChooser chooser) {
  Chooser() = std::move(chooser);
}

CDlgSysSetChild::CDlgSysSetChild(QWidget* parent, CSettingsHost* host) : QWidget(parent), m_host(host) {
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  setFocusPolicy(Qt::ClickFocus);
  m_content = new QWidget(this);
  m_bar = new QScrollBar(Qt::Vertical, this);
  // This signal arrives after the slider has moved but before its value changes, which leaves the
  // page free to put the slider somewhere else.
  connect(m_bar, &QScrollBar::actionTriggered, this, [this](int action) {
    int code = SB_ENDSCROLL;
    switch (action) {
      case QAbstractSlider::SliderSingleStepSub: code = SB_LINEUP; break;
      case QAbstractSlider::SliderSingleStepAdd: code = SB_LINEDOWN; break;
      case QAbstractSlider::SliderPageStepSub: code = SB_PAGEUP; break;
      case QAbstractSlider::SliderPageStepAdd: code = SB_PAGEDOWN; break;
      case QAbstractSlider::SliderToMinimum: code = SB_TOP; break;
      case QAbstractSlider::SliderToMaximum: code = SB_BOTTOM; break;
      case QAbstractSlider::SliderMove: code = SB_THUMBTRACK; break;
      default: break;
    }
    OnVScroll(code, m_bar->sliderPosition());
    // The page decides the position; the bar only reports.
    SyncBars();
  });
  Build();
}

// The last three pictures are null because these buttons are never shown as checked. The content
// widget owns the button; m_controls merely refers to it.
CKzPngButton* CDlgSysSetChild::MakeButton(int id) {
  auto* b = new CKzPngButton(m_content, id);
  const QImage* normal = g_ConfigManger.LoadPNG(734);
  const QImage* hover = g_ConfigManger.LoadPNG(732);
  b->SetImages(normal, hover, hover, normal, nullptr, nullptr, nullptr);
  b->SetDrawText(1)->SetTextColors(CLR_LABEL, CLR_LABEL, CLR_LABEL, CLR_LABEL);
  m_controls[id] = b;
  return b;
}

// Four slots show the empty box and three the ticked one, so the picture follows SetChecked with
// no further work in the handlers.
CKzPngButton* CDlgSysSetChild::MakeCheck(int id) {
  auto* b = new CKzPngButton(m_content, id);
  const QImage* off = g_ConfigManger.LoadPNG(748);
  const QImage* on = g_ConfigManger.LoadPNG(736);
  b->SetImages(off, off, off, off, on, on, on);
  m_controls[id] = b;
  return b;
}

CTransparentStatic* CDlgSysSetChild::MakeLabel(int id, bool header) {
  auto* l = new CTransparentStatic(m_content, id);
  l->SetAlignLeft()->SetTextColor(header ? CLR_HEADER : CLR_LABEL)->SetLineAlignment(1);
  m_controls[id] = l;
  return l;
}

// The order matters: controls must exist before Button can find them for connecting, and both
// lists are filled before their signals are connected, so the first filling stores nothing.
void CDlgSysSetChild::Build() {
  for (int id : kHeaders) MakeLabel(id, true);
  for (int id : kLabels) MakeLabel(id, false);
  for (int id : kButtons) MakeButton(id);
  for (int id : kChecks) MakeCheck(id);
  for (const auto& c : kColourOrder) {
    auto* b = new CKzPngButton(m_content, c[0]);
    const QImage* normal = g_ConfigManger.LoadScaledPNG(static_cast<UINT>(c[1]));
    const QImage* hover = g_ConfigManger.LoadScaledPNG(static_cast<UINT>(c[2]));
    // The stored colour keeps the framed picture, so it shows as chosen.
    b->SetImages(normal, hover, hover, normal, hover, hover, hover);
    m_controls[c[0]] = b;
    const int control = c[0];
    connect(b, &QAbstractButton::clicked, this, [this, control] { OnColour(control); });
  }
  m_editRecord = new CEditXP(m_content, IDC_RECORD_EDIT);
  m_editPhoto = new CEditXP(m_content, IDC_PHOTO_EDIT);
  // The paths are read-only text; a new one gets in through ApplyFolder, which checks it first.
  for (CEditXP* e : {m_editRecord, m_editPhoto}) {
    e->setReadOnly(true);
    e->SetBorderColor(g_clrLine);
    e->setFont(g_fontDefault);
    m_controls[e->GetDlgCtrlID()] = e;
  }
  m_comboScreen = MakeListCombo(m_content, IDC_SCREEN_MODE);
  m_comboLanguage = MakeListCombo(m_content, IDC_LANGUAGE);
  for (CComboBoxXP* c : {m_comboScreen, m_comboLanguage}) {
    // The filter is what lets eventFilter hold back the wheel from both lists.
    c->installEventFilter(this);
    m_controls[kz::ui::GetControlId(c)] = c;
  }
  // The three languages keep their own names whatever the interface shows.
  m_comboLanguage->addItems({QStringLiteral("简体中文"), QStringLiteral("English"), QStringLiteral("繁體中文")});
  FillScreenModes();

  // Serves handlers without arguments. The folder handlers are connected separately because they
  // need to know which of the two folders is meant.
  auto on = [this](int id, void (CDlgSysSetChild::*fn)()) {
    connect(Button(id), &QAbstractButton::clicked, this, [this, fn] { (this->*fn)(); });
  };
  connect(Button(IDC_RECORD_CHANGE), &QAbstractButton::clicked, this, [this] { OnChangeFolder(true); });
  connect(Button(IDC_PHOTO_CHANGE), &QAbstractButton::clicked, this, [this] { OnChangeFolder(false); });
  connect(Button(IDC_RECORD_OPEN), &QAbstractButton::clicked, this, [this] { OnOpenFolder(true); });
  connect(Button(IDC_PHOTO_OPEN), &QAbstractButton::clicked, this, [this] { OnOpenFolder(false); });
  on(IDC_SHOW_NAMES, &CDlgSysSetChild::OnShowNames);
  on(IDC_HD_ENCODE, &CDlgSysSetChild::OnHdEncode);
  on(IDC_DOC_FOLLOW, &CDlgSysSetChild::OnDocFollow);
  on(IDC_VOICE, &CDlgSysSetChild::OnVoiceIncentive);
  // Host callbacks are optional here and below, so each is tested before the call; a button
  // without one does nothing.
  connect(Button(IDC_ADVANCED), &QAbstractButton::clicked, this, [this] {
    if (m_host->showDeviceDlg) m_host->showDeviceDlg(m_host->MyUserId());
  });
  connect(Button(IDC_DEVICE_TEST), &QAbstractButton::clicked, this, [this] {
    if (m_host->showDeviceTest) m_host->showDeviceTest();
  });
  connect(Button(IDC_PASSWORD), &QAbstractButton::clicked, this, [this] {
    if (m_host->changePassword) m_host->changePassword();
  });
  connect(Button(IDC_SYSMSG), &QAbstractButton::clicked, this, [this] {
    if (m_host->showSystemMessages) m_host->showSystemMessages();
  });
  // m_bFilling tells a choice by the user from a row set by code; without it, refilling the list
  // would be stored as a new setting.
  connect(m_comboScreen, &QComboBox::currentIndexChanged, this, [this](int row) {
    if (!m_bFilling) OnScreenModeChanged(row);
  });
  connect(m_comboLanguage, &QComboBox::currentIndexChanged, this, [this](int row) {
    if (!m_bFilling) OnLanguageChanged(row);
  });

  SetCaptions();
  // These controls are hidden, not left out: LayOut moves the feedback button without a null
  // check, so it has to exist.
  Control(1301)->hide();
  Control(1307)->hide();
  Control(IDC_FEEDBACK)->hide();
  Control(IDC_HOTLINE)->setVisible(!g_AppInfo.strHotLine.isEmpty());
  // Stored switches as the page is made.
  SetChecked(IDC_HD_ENCODE, kz::profile::ReadInt(VideoIni(), "BitLevel", "HDEncode", 0) ? 1 : 0);
  // The stored choice is passed to the host right away, not just shown, so that following works
  // before anyone opens the settings.
  const int follow = kz::profile::ReadInt(ClientIni(), "WBFileControl", "DocFollowLead", 0) ? 1 : 0;
  SetChecked(IDC_DOC_FOLLOW, follow);
  if (m_host->setFollowLead) m_host->setFollowLead(follow != 0, m_host->isLeader && m_host->isLeader());
  SetChecked(IDC_VOICE, kz::profile::ReadInt(ClientIni(), "AudioConfig", "voiceincentive", 0) ? 1 : 0);

  resize(Px(566), Px(512) - g_SkinStyle.nTitleBandHeight);
  m_max = Px(kPageHeight);
  m_page = Px(kPagePage);
  // The highest position is the one where the content's bottom edge meets the bottom of the view:
  // a height of 700 with a page of 460 would give a range of 0 to 240.
  m_bar->setRange(0, m_max - m_page);
  m_bar->setPageStep(m_page);
  m_bar->setSingleStep(Px(kLineStep));
  LayOut();
}

// The control's own type decides how its text is set, so labels and buttons can share one table.
// Version and hotline are composed afterwards because they join a translated text with a program
// value.
void CDlgSysSetChild::SetCaptions() {
  for (const auto& [id, text] : kCaptions) {
    QWidget* w = Control(id);
    if (auto* l = qobject_cast<CTransparentStatic*>(w))
      l->SetWindowText(GetLangText(text));
    else if (auto* b = qobject_cast<CKzPngButton*>(w))
      b->SetText(GetLangText(text));
  }
  const QString version = QString::fromUtf16(g_AppInfo.szClientVersion);
  static_cast<CTransparentStatic*>(Control(IDC_VERSION))
      ->SetWindowText(QStringLiteral("%1 %2").arg(GetLangText(85), version));
  static_cast<CTransparentStatic*>(Control(IDC_HOTLINE))
      ->SetWindowText(GetLangText(451) + QStringLiteral("：") + g_AppInfo.strHotLine);
}

// Clearing and refilling changes the current row several times, so the flag keeps
// OnScreenModeChanged from storing rows nobody picked.
void CDlgSysSetChild::FillScreenModes() {
  m_bFilling = true;
  m_comboScreen->clear();
  m_comboScreen->addItems({GetLangText(3241), GetLangText(3232), GetLangText(1216)});
  // There are three rows, 0 to 2; a larger stored value selects none.
  m_comboScreen->setCurrentIndex(g_AppInfo.bAutoScreen <= 2 ? g_AppInfo.bAutoScreen : -1);
  m_bFilling = false;
}

// The content starts at -m_pos, so a new layout keeps the scroll position: at 120 its top lies 120
// pixels above the page. It is never lower than the page itself.
void CDlgSysSetChild::LayOut() {
  m_content->setGeometry(0, -m_pos, width(), std::max(m_max, height()));
  for (const Place& p : kPlaces) {
    QWidget* w = Control(p.id);
    if (w == nullptr) continue;
    if (auto* b = qobject_cast<CKzPngButton*>(w)) {
      // A caption longer than the button in some language widens it rather
      // than being cut ("Change password" in English).
      const int fit = b->text().isEmpty() ? 0 : QFontMetrics(g_fontDefault).horizontalAdvance(b->text()) + Px(16);
      // The button grows to the right and keeps its left edge. With no scaling, a caption 80
      // pixels wide needs 80 + 16 = 96 and so widens a button of 90, while one of 60 leaves it at
      // 90.
      b->MoveWindow(Px(p.x), Px(p.y), std::max(Px(p.w), fit), Px(p.h));
    } else
      w->setGeometry(Px(p.x), Px(p.y), Px(p.w), Px(p.h));
  }
  // Steps of 21 with buttons of 16 leave gaps of 5; the eight start at 230 and the last stands at
  // 377.
  for (int k = 0; k < 8; ++k) {
    auto* b = Button(kColourOrder[k][0]);
    b->MoveWindow(Px(230 + 21 * k), Px(294), Px(16), Px(16));
  }
  // The feedback button is hidden; the log button stands where it would.
  Button(IDC_FEEDBACK)->MoveWindow(Px(112), Px(632), Px(90), Px(20));
  // The page's own bar lies over the right edge and is placed even while hidden, ready for
  // ShowOwnScrollBar.
  const int barWidth = m_bar->sizeHint().width();
  m_bar->setGeometry(width() - barWidth, 0, barWidth, height());
}

void CDlgSysSetChild::resizeEvent(QResizeEvent*) {
  LayOut();
}

// The visibility set here also tells OnVScroll which bar a thumb drag came from.
void CDlgSysSetChild::ShowOwnScrollBar(bool show) {
  m_bar->setVisible(show);
}

QWidget* CDlgSysSetChild::Control(int id) const {
  auto it = m_controls.find(id);
  return it == m_controls.end() ? nullptr : it->second;
}
// Null for an unknown id and also for a control that is not a button, so callers that use the
// result directly must pass a button's id.
CKzPngButton* CDlgSysSetChild::Button(int id) const {
  return qobject_cast<CKzPngButton*>(Control(id));
}
CComboBoxXP* CDlgSysSetChild::Combo(int id) const {
  return dynamic_cast<CComboBoxXP*>(Control(id));
}

void CDlgSysSetChild::SetChecked(int id, int on) {
  if (CKzPngButton* b = Button(id)) b->SetChecked(on);
}
int CDlgSysSetChild::IsChecked(int id) const {
  CKzPngButton* b = Button(id);
  return b != nullptr ? b->GetChecked() : 0;
}

// --- texts and values ---------------------------------------------------------------

void CDlgSysSetChild::ReloadTexts() {
  // Captions come first, since LayOut measures them to fit the buttons. The screen modes are
  // rebuilt because their rows are translated; the language names are not.
  SetCaptions();
  FillScreenModes();
  LayOut();  // the buttons fit their new captions
}

// Runs each time the window is shown and so picks up settings changed elsewhere. An empty folder
// path is displayed as the data folder, but the stored path stays empty.
void CDlgSysSetChild::ReloadValues() {
  const QString data = g_ConfigManger.GetDataSaveDir();
  m_editRecord->setText(g_AppInfo.strRecordPath.isEmpty() ? data : g_AppInfo.strRecordPath);
  m_editPhoto->setText(g_AppInfo.strPhotoPath.isEmpty() ? data : g_AppInfo.strPhotoPath);
  SetChecked(IDC_SHOW_NAMES, g_AppInfo.nShowVideoName ? 1 : 0);
  MarkStoredColour();
  m_bFilling = true;
  m_comboScreen->setCurrentIndex(g_AppInfo.bAutoScreen <= 2 ? g_AppInfo.bAutoScreen : -1);
  // The row number is the language number itself, in both directions, so the order of the names in
  // Build must not change.
  m_comboLanguage->setCurrentIndex(g_ConfigManger.GetLanguage());
  m_bFilling = false;
  setFocus();
  show();
}

// --- scrolling ------------------------------------------------------------------------------

void CDlgSysSetChild::SyncBars() {
  // Moving the bar's slider would report a move of its own.
  const QSignalBlocker quiet(m_bar);
  // The slider goes to m_pos even when the page has not moved, which brings back a thumb dragged
  // past the end.
  m_bar->setSliderPosition(m_pos);
  if (m_partner) m_partner->SetScrollPos(m_pos, TRUE);
}

// The position must already be clamped. The bars are set in every case, but true comes back only
// for a real move, so the callers send no needless navigation message.
bool CDlgSysSetChild::MoveTo(int position) {
  const int old = m_pos;
  m_pos = position;
  SyncBars();
  if (old == m_pos) return false;
  m_content->move(0, -m_pos);
  return true;
}

// Meant for the navigation buttons: it does not call NavSync, because the caller selects its
// button itself, and it takes the position as given, without ClampScroll.
void CDlgSysSetChild::ScrollTo(int position) {
  if (position == m_pos) return;
  m_pos = position;
  m_content->move(0, -m_pos);
  update();
  SyncBars();
}

// m_pos is in scaled pixels, so the scale factor goes along to find the section. Under a parent
// that takes no messages, nothing is sent.
void CDlgSysSetChild::NavSync() {
  if (auto* target = dynamic_cast<kz::CMessageTarget*>(parentWidget()))
    target->SendMessage(WM_SYSSET_NAVSYNC, static_cast<WPARAM>(NavIndexForPosition(m_pos, g_fExchangePW)), 0);
}

void CDlgSysSetChild::OnVScroll(int code, int thumbPos) {
  int track = thumbPos;
  // With the page's own bar hidden, the drag comes from the partner bar, whose live thumb position
  // is read from its scroll info instead of the argument.
  if (code == SB_THUMBTRACK && m_partner && !m_bar->isVisible()) {
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_ALL;
    m_partner->GetScrollInfo(&si);
    track = si.nTrackPos;
  }
  // The target is worked out from m_pos, not from the bar, and then clamped, so a step at either
  // end leaves the page where it is and skips NavSync.
  const int wanted = VScrollTarget(code, m_pos, thumbPos, track, m_page, 0, m_max, g_fExchangePW);
  if (MoveTo(ClampScroll(wanted, 0, m_max, m_page))) NavSync();
  setFocus();
}

void CDlgSysSetChild::OnWheel(int delta) {
  if (MoveTo(ClampScroll(WheelTarget(m_pos, delta, g_fExchangePW), 0, m_max, m_page))) NavSync();
}

// A purely horizontal turn has a delta of 0 and moves nothing. The event is accepted either way,
// so it does not travel on to the parent window.
void CDlgSysSetChild::wheelEvent(QWheelEvent* e) {
  const int delta = e->angleDelta().y();
  if (delta != 0) OnWheel(delta);
  e->accept();
}

bool CDlgSysSetChild::eventFilter(QObject* watched, QEvent* e) {
  // The wheel over either list neither scrolls the page nor changes the list.
  if (e->type() == QEvent::Wheel && (watched == m_comboScreen || watched == m_comboLanguage)) {
    // Both steps are needed: returning true withholds the event from the list, and accepting it
    // stops Qt from offering it to the parent widgets, where the page would scroll.
    e->accept();
    return true;
  }
  return QWidget::eventFilter(watched, e);
}

void CDlgSysSetChild::keyPressEvent(QKeyEvent* e) {
  // Accepting these keys ends them here; otherwise they would pass to the parent dialog.
  switch (e->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      e->accept();
      return;
    default:
      QWidget::keyPressEvent(e);
  }
}

// A click on an empty part takes the focus away from a list, so later keys reach the page.
void CDlgSysSetChild::mousePressEvent(QMouseEvent* e) {
  setFocus();
  QWidget::mousePressEvent(e);
}

void CDlgSysSetChild::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
}

// --- options ----------------------------------------------------------------------------------

void CDlgSysSetChild::OnChangeFolder(bool record) {
  // The answer can come after the page is gone; the guarded pointer is then null and the answer is
  // dropped. An empty path counts as no choice.
  QPointer<CDlgSysSetChild> self(this);
  auto done = [self, record](const QString& path) {
    if (self && !path.isEmpty()) self->ApplyFolder(record, QDir::cleanPath(path));
  };
  if (Chooser()) {
    Chooser()(this, done);
    return;
  }
  // Opened without a nested loop; the answer comes back through done.
  auto* dialog = new QFileDialog(this, QStringLiteral("Select a directory"));
  dialog->setFileMode(QFileDialog::Directory);
  dialog->setOption(QFileDialog::ShowDirsOnly, true);
  // open returns at once, so nobody waits to delete the dialog; it deletes itself when closed.
  dialog->setAttribute(Qt::WA_DeleteOnClose, true);
  connect(dialog, &QFileDialog::fileSelected, this, done);
  dialog->open();
}

// Every check comes before the first change, so a refused or uncreatable folder leaves the edit
// box, ini file and g_AppInfo at the old path. Choosing the data folder while the stored path is
// still empty counts as a change and is saved.
void CDlgSysSetChild::ApplyFolder(bool record, const QString& path) {
  // A reference, so the assignment at the end updates g_AppInfo itself.
  QString& current = record ? g_AppInfo.strRecordPath : g_AppInfo.strPhotoPath;
  if (path == current) return;
  if (!g_ConfigManger.CheckDirAuthorityWrite(path, true)) {
    if (record)
      LOG_INFO("[%s:%d] <用户选择了没有权限的路径：%s>", "DlgSysSetChild", __LINE__, qUtf8Printable(path));
    else
      LOG_INFO("[%s:%d] <用户选择的目录没有访问权限：%s>", "DlgSysSetChild", __LINE__, qUtf8Printable(path));
    SettingsMessageBox(GetLangText(3373));
    return;
  }
  if (!QFileInfo::exists(path) && !CConfigManger::CreateDirectoryTree(path)) {
    LOG_WARN("[%s:%d] <创建多级目录失败：%s>", "DlgSysSetChild", __LINE__, qUtf8Printable(path));
    SettingsMessageBox(GetLangText(1834));
    return;
  }
  (record ? m_editRecord : m_editPhoto)->setText(path);
  kz::profile::WriteString(ClientIni(), "appinfo", record ? "recordpath" : "photopath", path);
  current = path;
}

// A missing folder is created before it is opened; an empty path or a failed creation ends in the
// message.
void CDlgSysSetChild::OnOpenFolder(bool record) {
  const QString path = record ? g_AppInfo.strRecordPath : g_AppInfo.strPhotoPath;
  if (path.isEmpty() || (!CConfigManger::PathExists(path) && !CConfigManger::CreateDirectoryTree(path))) {
    SettingsMessageBox(GetLangText(1837), GetLangText(1702));
    return;
  }
  // Only an existing folder goes to the desktop's handler.
  if (!OpenFolder(path)) LOG_WARN("record or snapshot folder not opened: %s", qUtf8Printable(path));
}

// The new state is the opposite of the check shown, and the handler sets it itself.
void CDlgSysSetChild::OnShowNames() {
  const int on = IsChecked(IDC_SHOW_NAMES) ? 0 : 1;
  SetChecked(IDC_SHOW_NAMES, on);
  kz::profile::WriteString(ClientIni(), "VideoTextColor", "ShowDefault", QString::number(on));
  g_AppInfo.nShowVideoName = on;
  if (m_host->showNames) m_host->showNames(on);
  // When names are switched on and no colour has been picked on this page yet, the stored colour
  // is sent through OnColour so the host learns it. OnColour sets m_bColourChosen, so this happens
  // once; a stored colour outside the table is not sent.
  if (on != 1 || m_bColourChosen) return;
  const int row = MarkStoredColour();
  if (row >= 0) OnColour(kNameColours[static_cast<size_t>(row)].control);
}

// The table supplies both the three parts to store and the value handed to the host, which is a
// field of its own. Marking comes after the writes because MarkStoredColour reads the colour back
// from the ini file. An unknown id changes nothing.
void CDlgSysSetChild::OnColour(int control) {
  for (const NameColour& c : kNameColours) {
    if (c.control != control) continue;
    m_bColourChosen = 1;
    kz::profile::WriteString(ClientIni(), "VideoTextColor", "red", QString::number(c.red));
    kz::profile::WriteString(ClientIni(), "VideoTextColor", "green", QString::number(c.green));
    kz::profile::WriteString(ClientIni(), "VideoTextColor", "blue", QString::number(c.blue));
    if (m_host->setNameColor) m_host->setNameColor(c.applied);
    MarkStoredColour();
    return;
  }
}

int CDlgSysSetChild::MarkStoredColour() {
  auto part = [](const char* key) {
    // The low byte is kept, so a stored 300 becomes 44, and a missing key counts as 0.
    return static_cast<BYTE>(kz::profile::ReadInt(ClientIni(), "VideoTextColor", key, 0) & 0xFF);
  };
  const int row = FindNameColour(RGB(part("red"), part("green"), part("blue")));
  // Every button is set, not just the match, so the earlier mark goes away; a row that matches no
  // index leaves all unmarked.
  for (size_t i = 0; i < kNameColours.size(); ++i)
    Button(kNameColours[i].control)->SetChecked(static_cast<int>(i) == row ? 1 : 0);
  return row;
}

void CDlgSysSetChild::OnScreenModeChanged(int row) {
  // Row -1 means no selection, and an unchanged row needs neither a write nor a call to the host.
  if (row < 0 || row == g_AppInfo.bAutoScreen) return;
  g_AppInfo.bAutoScreen = static_cast<BYTE>(row);
  kz::profile::WriteString(ClientIni(), "appinfo", "bAutoScreen", QString::number(row));
  if (m_host->setScreenDisplayMode) m_host->setScreenDisplayMode(row);
}

// The page is disabled while the switch is stored. This setting lives in the video ini file,
// unlike the other switches, and no host callback is made.
void CDlgSysSetChild::OnHdEncode() {
  setEnabled(false);
  const int on = IsChecked(IDC_HD_ENCODE) ? 0 : 1;
  SetChecked(IDC_HD_ENCODE, on);
  kz::profile::WriteString(VideoIni(), "BitLevel", "HDEncode", on ? "1" : "0");
  setEnabled(true);
}

void CDlgSysSetChild::OnDocFollow() {
  const int on = IsChecked(IDC_DOC_FOLLOW) ? 0 : 1;
  SetChecked(IDC_DOC_FOLLOW, on);
  const bool presenter = m_host->isLeader && m_host->isLeader();
  if (m_host->setFollowLead) m_host->setFollowLead(on != 0, presenter);
  kz::profile::WriteString(ClientIni(), "WBFileControl", "DocFollowLead", on ? "1" : "0");
  // The mode is 0 in one case alone: following is on and the user is not the leader. A leader gets
  // 1 either way, and so does anyone with following off.
  if (m_host->setDocLeadMode) m_host->setDocLeadMode(presenter || !on ? 1 : 0);
}

void CDlgSysSetChild::OnVoiceIncentive() {
  const int on = IsChecked(IDC_VOICE) ? 0 : 1;
  SetChecked(IDC_VOICE, on);
  // Without a media manager the choice is still stored and shown.
  if (XMediaManager* media = m_host->Media()) media->SetVoiceIncentive(static_cast<BYTE>(on));
  kz::profile::WriteString(ClientIni(), "AudioConfig", "voiceincentive", on ? "1" : "0");
}

// The language is switched before reloadAllTexts, since GetLangText must already answer in the new
// one when the captions are fetched again. Choosing the current language does nothing, and an open
// device dialog is hidden if there is a conference.
void CDlgSysSetChild::OnLanguageChanged(int row) {
  if (row < 0 || row == g_ConfigManger.GetLanguage()) return;
  g_ConfigManger.SetLanguage(row);
  ApplyQtTranslations(row);
  if (m_host->hasConference && m_host->hasConference()) {
    if (m_host->isDeviceDlgVisible && m_host->isDeviceDlgVisible() && m_host->hideDeviceDlg) m_host->hideDeviceDlg();
  }
  if (m_host->reloadAllTexts) m_host->reloadAllTexts();
}
