/*
 * Shows the frameless login window and swaps its input page, passing the page what it needs:
 * store, controller, port, box hook and a source for the settings window. ShowLogin builds a fresh
 * page, while ShowLoginAgain unlocks the existing one with its typed text intact; both end in
 * Present, which lays out, centres and raises the window. The page reports its mode through a
 * listener, and the window answers by choosing the matching tab. Closing by the user goes to the
 * controller as CloseStartup, whereas EndLogin sets a flag so that a later close event does not.
 */
#include "app/DlgLogin.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>

#include "Common/AppInfo.h"
#include "Common/ConfigManger.h"
#include "Common/Fonts.h"
#include "Common/SkinStyle.h"
#include "app/DlgLoginInput.h"
#include "app/DlgNetSet.h"
#include "app/LoginLogic.h"
#include "platform/core/Log.h"
#include "ui/KzPngButton.h"
#include "ui/TransparentStatic.h"

using namespace kz::app;

namespace {

// Keeps the login data in Client.ini and login.key. A page copies the store when it is made, so
// SetStore affects only pages built afterwards.
kz::app::CLoginStore DefaultStore() {
  return kz::app::CLoginStore(g_ConfigManger.GetClientIniPath(),
                              g_ConfigManger.GetDataSaveDir() + QStringLiteral("login.key"),
                              kz::app::CLoginStore::Secrets::DesktopFirst);
}

// The returned picture stays owned here or by the configuration manager, so callers must not
// delete it. It may be null or empty, which paintEvent handles.
const QImage* Background() {
  if (g_ConfigManger.IsSelfLog() != 0) {
    static QImage self;
    if (self.isNull()) {
      self.load(QStringLiteral("%1logo/logo%2/bg.png")
                    .arg(g_ConfigManger.GetExeDir())
                    .arg(g_ConfigManger.GetSkinIndex()));
    }
    // A file that failed to load leaves the static image null, so the next call tries it again and
    // this one falls through to picture 576.
    if (!self.isNull()) return &self;
  }
  return g_ConfigManger.LoadPNG(576);
}

}  // namespace

CDlgLogin::CDlgLogin(QWidget* parent) : kz::CDialogBase(parent), m_store(DefaultStore()) {
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  // Without this, Qt could end the application when this window closes as the last visible one.
  setAttribute(Qt::WA_QuitOnClose, false);
}

CDlgLogin::~CDlgLogin() {
  // The settings window has no parent, so Qt does not delete it with this one. The guarded pointer
  // is null if it was never built, and deleting null does nothing.
  delete m_pNetSet.data();
}

CKzPngButton* CDlgLogin::Button(int id) const {
  switch (id) {
    case IDC_LOGIN_NUMBER_TAB:
      return m_btnNumberTab;
    case IDC_LOGIN_ACCOUNT_TAB:
      return m_btnAccountTab;
    case IDC_LOGIN_SETTINGS:
      return m_btnSettings;
    case IDC_LOGIN_MINIMIZE:
      return m_btnMinimize;
    case IDC_LOGIN_CLOSE:
      return m_btnClose;
    default:
      return nullptr;
  }
}

// May come before or after a page exists: the pointer is kept for NewInputPage, and a page already
// shown gets it at once.
void CDlgLogin::SetHandler(kz::views::IEntryController* controller) {
  m_pHandler = controller;
  if (m_pInput) m_pInput->SetHandler(controller);
}

BOOL CDlgLogin::OnInitDialog() {
  QFont tabFont = g_fontDefault;
  // Qt reports a pixel size of -1 for a font set in points, and setPixelSize needs a positive
  // value, so only sizes above 1 are reduced.
  if (tabFont.pixelSize() > 1) tabFont.setPixelSize(tabFont.pixelSize() - 1);
  auto tab = [&](int id) {
    auto* b = new CKzPngButton(this, id);
    b->LoadImages(580, 578, 578, 578);
    b->SetDrawText(1)->SetTextColors(RGB(66, 143, 239), RGB(110, 111, 111), RGB(66, 143, 239),
                                     RGB(66, 143, 239));
    b->SetBtnFont(tabFont);
    return b;
  };
  m_btnNumberTab = tab(IDC_LOGIN_NUMBER_TAB);
  m_btnAccountTab = tab(IDC_LOGIN_ACCOUNT_TAB);
  // The page is looked up at click time instead of being connected directly, because ShowLogin
  // replaces it.
  connect(m_btnNumberTab, &QAbstractButton::clicked, this, [this] {
    if (m_pInput) m_pInput->OnNumberTab();
  });
  connect(m_btnAccountTab, &QAbstractButton::clicked, this, [this] {
    if (m_pInput) m_pInput->OnBack();
  });
  auto windowButton = [&](int id, UINT normal, UINT hover) {
    auto* b = new CKzPngButton(this, id);
    b->LoadImages(normal, normal, hover);
    b->SetBkColor(RGB(240, 245, 250));
    return b;
  };
  m_btnSettings = windowButton(IDC_LOGIN_SETTINGS, 952, 954);
  m_btnMinimize = windowButton(IDC_LOGIN_MINIMIZE, 948, 950);
  m_btnClose = windowButton(IDC_LOGIN_CLOSE, 944, 946);
  connect(m_btnSettings, &QAbstractButton::clicked, this, &CDlgLogin::OnSettings);
  connect(m_btnMinimize, &QAbstractButton::clicked, this, [this] { showMinimized(); });
  connect(m_btnClose, &QAbstractButton::clicked, this, &CDlgLogin::OnClose);

  m_lblHotline = new CTransparentStatic(this, IDC_LOGIN_HOTLINE);
  m_lblHotline->SetAlignLeft()->SetTextColor(RGB(161, 198, 243));
  if (g_AppInfo.strHotLine.isEmpty()) m_lblHotline->hide();
  ApplyTexts();
  setFixedSize(ScalePx(kWidth), ScalePx(kHeight));
  return TRUE;
}

// The language may have changed in a meeting since the window was made.
void CDlgLogin::ApplyTexts() {
  setWindowTitle(GetLangText(1));
  m_btnNumberTab->SetText(GetLangText(70));
  m_btnAccountTab->SetText(GetLangText(3073));
  if (!g_AppInfo.strHotLine.isEmpty())
    m_lblHotline->SetWindowText(QStringLiteral("%1：%2").arg(GetLangText(451), g_AppInfo.strHotLine));
}

// Replaces the page, so typed text is dropped and the fields are filled from the store again. The
// old page's pending answers are guarded by QPointer and find it gone.
void CDlgLogin::NewInputPage() {
  delete m_pInput;
  m_pInput = new CDlgLoginInput(this, m_store);
  m_pInput->SetBoxHook(m_box);
  m_pInput->SetDataServerPort(m_nPort);
  m_pInput->SetNetSetSource([this] { return NetSetWindow(); });
  m_pInput->SetHandler(m_pHandler);
  m_pInput->SetModeListener([this](int mode) { SetMode(mode); });
  m_pInput->show();
  // The page's first layout ran in its constructor, before the listener was set, so its mode has
  // to be fetched once by hand.
  SetMode(m_pInput->GetMode());
}

void CDlgLogin::ShowLogin() {
  if (!IsCreated()) Create();
  NewInputPage();
  Present();
}

// For a login that was turned down later on: the fields keep what was typed and are unlocked. With
// no window or page yet it falls back to a full ShowLogin.
void CDlgLogin::ShowLoginAgain() {
  if (!IsCreated() || m_pInput == nullptr) {
    ShowLogin();
    return;
  }
  m_pInput->EnableFields(true);
  SetMode(m_pInput->GetMode());
  Present();
}

void CDlgLogin::Present() {
  m_bEnding = false;
  ApplyTexts();
  LayoutControls();
  QScreen* screen = m_pHandler ? m_pHandler->GetMonitor() : nullptr;
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (screen) {
    const QRect area = screen->availableGeometry();
    // For an available area of 1920 x 1040 at the origin, the centre is (959, 519), so a 680 x 500
    // window goes to (619, 269).
    move(area.center() - QPoint(width() / 2, height() / 2));
  }
  LOG_INFO("login window shown");
  // A window minimised earlier would stay minimised through show(), so that state is cleared
  // first.
  setWindowState(windowState() & ~Qt::WindowMinimized);
  show();
  raise();
  activateWindow();
}

// The flag is set before hiding, so a close event from here on no longer reaches CloseStartup;
// Present clears it.
void CDlgLogin::EndLogin() {
  m_bEnding = true;
  if (m_pNetSet) m_pNetSet->hide();
  hide();
}

// Qt counts a minimised window as visible, so only a hidden or not yet shown window gives false
// here.
bool CDlgLogin::HasWindow() const {
  return isVisible();
}

void CDlgLogin::SetMode(int mode) {
  m_nMode = mode;
  LayoutControls();
}

void CDlgLogin::LayoutControls() {
  // SetMode may come before OnInitDialog has made the controls; the close button stands for all of
  // them.
  if (!m_btnClose) return;
  m_btnClose->MoveWindow(ScalePx(653), ScalePx(7), ScalePx(20), ScalePx(20));
  m_btnMinimize->MoveWindow(ScalePx(623), ScalePx(7), ScalePx(20), ScalePx(20));
  m_btnSettings->MoveWindow(ScalePx(586), ScalePx(7), ScalePx(20), ScalePx(20));
  m_lblHotline->setGeometry(ScalePx(23), ScalePx(459), ScalePx(220), ScalePx(20));
  if (m_pInput) m_pInput->move(ScalePx(331), ScalePx(97));
  const TabPlace tab = LoginTab(m_nMode, g_ConfigManger.GetLanguage());
  m_btnNumberTab->setVisible(tab.id == IDC_LOGIN_NUMBER_TAB);
  m_btnAccountTab->setVisible(tab.id == IDC_LOGIN_ACCOUNT_TAB);
  // Button gives null for an id it does not know, so a mode without a tab simply leaves both
  // hidden.
  if (CKzPngButton* b = Button(tab.id)) {
    b->MoveWindow(ScalePx(tab.rect.x()), ScalePx(tab.rect.y()), ScalePx(tab.rect.width()),
                  ScalePx(tab.rect.height()));
  }
}

// Reached from the settings button and, through the page's source, from a login that reads the
// server list, so logging in can build it too.
CDlgNetSet* CDlgLogin::NetSetWindow() {
  if (!m_pNetSet) {
    m_pNetSet = new CDlgNetSet(nullptr);
    m_pNetSet->Create();
  }
  return m_pNetSet.data();
}

void CDlgLogin::OnSettings() {
  NetSetWindow()->ShowOnMonitor(screen());
}

void CDlgLogin::OnClose() {
  // Ends this client in order; other clients of the user keep running.
  LOG_INFO("login window closed by the user");
  hide();
  if (m_pHandler) m_pHandler->CloseStartup();
}

void CDlgLogin::OnCancel() {
  // Esc does nothing; closing the window goes through closeEvent.
}

void CDlgLogin::closeEvent(QCloseEvent* e) {
  // Qt must not close the window by itself; OnClose hides it and informs the controller.
  e->ignore();
  if (!m_bEnding) OnClose();
}

void CDlgLogin::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QImage* bg = Background();
  if (bg && !bg->isNull() && bg->size() == size()) {
    // At its own size the picture is copied as it is; a smooth-scaled draw of
    // the same pixels would be spread over Qt's thread pool, starting its
    // threads for this window alone.
    p.drawImage(QPoint(0, 0), *bg);
  } else if (bg && !bg->isNull()) {
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(rect(), *bg);
  } else {
    p.fillRect(rect(), Qt::white);
  }
}

void CDlgLogin::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) return;
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    // Enter works when no field has the focus as well, and goes through the same delay as in the
    // page.
    if (m_pInput) m_pInput->StartEnterTimer();
    return;
  }
  kz::CDialogBase::keyPressEvent(e);
}

bool CDlgLogin::PreTranslateKey(QKeyEvent* event) {
  // Space presses no button and ticks no box of the window or its page (a
  // blank typed into a field reaches the field before this hook); the press
  // and the release both, since a button clicks on the release.
  return event->key() == Qt::Key_Space;
}

int CDlgLogin::OnNcHitTest(QPoint) {
  // In Win32 terms each point counts as title bar, which lets a window without a frame be dragged
  // by its surface.
  return HTCAPTION;
}
