/*
 * Runs a message box either modally or as one modeless instance that is refilled and shown again.
 * The constructors and ResetMsg only store the content; InitBox then computes the layout from it,
 * fills the controls and starts the timers. Three timers drive the box: one makes sure it is
 * shown, one counts down and one watches the host for reasons to withdraw it. Buttons, countdown
 * and watch all end in Finish, which stops the timers and closes the box in the way its mode
 * needs.
 */
#include "ui/DlgPopMsg.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include "Common/AppInfo.h"
#include "Common/ConfigManger.h"
#include "Common/Fonts.h"
#include "Common/SkinStyle.h"
#include "Common/Utility.h"
#include "platform/core/Log.h"
#include "platform/core/Profile.h"
#include "platform/widgets/WndBase.h"
#include "ui/ControlStateRules.h"
#include "ui/KzPngButton.h"
#include "ui/TransparentStatic.h"
#include "ui/UiHost.h"

using kz::ui::PopMsgAction;

namespace {

// A function-local static is built on first use, so the hook may be set at any point of start-up.
// One hook serves all boxes.
std::function<void(CDlgPopMsg&)>& ShownHook() {
  static std::function<void(CDlgPopMsg&)> hook;
  return hook;
}

std::function<bool(const QUrl&)>& UrlOpener() {
  static std::function<bool(const QUrl&)> opener;
  return opener;
}

bool OpenUrl(const QUrl& url) {
  if (UrlOpener()) return UrlOpener()(url);
  return QDesktopServices::openUrl(url);
}

// The factor is read at each call, so a refilled box follows a changed scale.
int Px(double v) {
  return kz::ui::ScalePx(v, g_fExchangePW);
}
QRect Px(const QRect& r) {
  // Position and size are truncated separately, so the right edge can fall short of its scaled
  // place: x 3 and width 3 at 1.5 become 4 and 4, ending at 8 and not 9.
  return QRect(Px(r.x()), Px(r.y()), Px(r.width()), Px(r.height()));
}

// Skin pictures of the box.
constexpr UINT IDP_CLOSE_NORMAL = 162;
constexpr UINT IDP_CLOSE_HOVER = 160;
constexpr UINT IDP_OK_NORMAL = 178;
constexpr UINT IDP_OK_HOVER = 176;
constexpr UINT IDP_CANCEL_NORMAL = 650;
constexpr UINT IDP_CANCEL_HOVER = 652;
constexpr COLORREF CLR_CANCEL_TEXT = RGB(136, 136, 136);
constexpr COLORREF CLR_WHITE = RGB(255, 255, 255);

}  // namespace

void CDlgPopMsg::SetShownHook(std::function<void(CDlgPopMsg&)> hook) {
  // Replaces the previous hook; an empty function removes it.
  ShownHook() = std::move(hook);
}
void CDlgPopMsg::SetUrlOpener(std::function<bool(const QUrl&)> opener) {
  UrlOpener() = std::move(opener);
}

CDlgPopMsg::CDlgPopMsg(const QString& title, const QString& message, int countdown, int type, QWidget* parent,
                       bool topmost)
    : CDlgCommon(parent),
      m_bModal(true),
      m_nCountdownStart(countdown),
      m_countdown(countdown, type),
      m_nType(type),
      m_strTitle(title),
      m_strMsg(message),
      m_bTopmost(topmost) {
  // Only creates the controls. Texts and places come in InitBox, so SetBtnText still takes effect
  // when called before that.
  CreateControls();
}

// Starts with type 0 and no text; ResetMsg supplies the content before the box is shown.
CDlgPopMsg::CDlgPopMsg(QWidget* parent) : CDlgCommon(parent), m_bModal(false) {
  CreateControls();
}

CDlgPopMsg::~CDlgPopMsg() {
  StopTimers();
}

// Changes stored values only; the controls keep the old content until InitBox runs from
// ShowModeless. The requester id and custom button texts are not reset here, so they carry over
// from the previous request unless set again.
void CDlgPopMsg::ResetMsg(const QString& title, const QString& message, int countdown, int type, QWidget*,
                          bool topmost) {
  m_strTitle = title;
  m_strMsg = message;
  m_nCountdownStart = countdown;
  m_countdown = kz::ui::CPopMsgCountdown(countdown, type);
  m_nType = type;
  m_bTopmost = topmost;
  m_bModal = false;
}

void CDlgPopMsg::SetBtnText(const QString& ok, const QString& cancel) {
  m_strOkText = ok;
  m_strCancelText = cancel;
}

void CDlgPopMsg::CreateControls() {
  // As large as the reconnection box: the end-to-end roads tell the two apart
  // by this X window role, which users do not see.
  kz::wnd::SetWindowRole(this, "message-box");
  m_lblTitle = new CTransparentStatic(this, IDC_TITLE);
  m_lblMsg = new CTransparentStatic(this, IDC_MESSAGE);
  m_btnOk = new CKzPngButton(this, IDOK);
  m_btnCancel = new CKzPngButton(this, IDCANCEL);
  m_btnClose = new CKzPngButton(this, IDC_CLOSE);
  // Connected once per box, because only the constructors call CreateControls; doing this in
  // InitBox would add a connection at each refill. The close button answers as Cancel.
  connect(m_btnOk, &QAbstractButton::clicked, this, [this] { OnOK(); });
  connect(m_btnCancel, &QAbstractButton::clicked, this, [this] { OnCancel(); });
  connect(m_btnClose, &QAbstractButton::clicked, this, [this] { OnCancel(); });
}

BOOL CDlgPopMsg::OnInitDialog() {
  CDlgCommon::OnInitDialog();
  InitBox();
  return TRUE;
}

void CDlgPopMsg::PlaceButton(CKzPngButton* btn, const kz::ui::PopMsgButton& look, bool cancelDefault) {
  btn->setVisible(look.visible);
  // The OK button passes cancelDefault false and so always gets the OK look. The cancel button
  // gets it only when the layout asks for it.
  const bool okLook = look.okLook || !cancelDefault;
  if (okLook) {
    btn->SetImages(m_pImgOkNormal, m_pImgOkHover, m_pImgOkHover, nullptr, nullptr, nullptr, nullptr);
    btn->SetTextColors(CLR_WHITE, CLR_WHITE, CLR_WHITE, CLR_WHITE);
  } else {
    btn->SetImages(m_pImgCancelNormal, m_pImgCancelHover, m_pImgCancelHover, nullptr, nullptr, nullptr,
                   nullptr);
    btn->SetTextColors(CLR_CANCEL_TEXT, CLR_CANCEL_TEXT, CLR_CANCEL_TEXT, CLR_CANCEL_TEXT);
  }
  btn->SetDrawText(1);
  // A text in the layout wins; the language id is used only when that text is empty.
  btn->SetText(look.text.isEmpty() ? GetLangText(look.textId) : look.text);
  const QRect r = Px(look.place);
  btn->MoveWindow(r.x(), r.y(), r.width(), r.height());
}

void CDlgPopMsg::InitBox() {
  // InitBox runs again for each modeless request, so pictures already loaded are kept.
  if (!m_pImgCloseNormal) {
    m_pImgCloseNormal = g_ConfigManger.LoadScaledPNG(IDP_CLOSE_NORMAL);
    m_pImgCloseHover = g_ConfigManger.LoadScaledPNG(IDP_CLOSE_HOVER);
    m_pImgOkNormal = g_ConfigManger.LoadScaledPNG(IDP_OK_NORMAL);
    m_pImgOkHover = g_ConfigManger.LoadScaledPNG(IDP_OK_HOVER);
    m_pImgCancelNormal = g_ConfigManger.LoadScaledPNG(IDP_CANCEL_NORMAL);
    m_pImgCancelHover = g_ConfigManger.LoadScaledPNG(IDP_CANCEL_HOVER);
  }
  // A refilled box counts as not yet shown, so the show timer and the shown hook work afresh for
  // the new request.
  m_bShown = false;
  m_bHookCalled = false;
  setWindowTitle(m_strTitle);
  // Must come before the controls are filled: font size, places, window height, the watch timer
  // and the OK action are all read from this layout.
  m_layout =
      kz::ui::PopMsgLayoutFor(m_nType, m_strOkText, m_strCancelText, m_nCountdownStart, GetLangText(3289));

  m_lblTitle->SetAlignLeft()->SetTextColor(CLR_WHITE)->SetLineAlignment(1);
  m_lblTitle->SetLabelFont(g_fontDefault);
  m_lblTitle->SetWindowText(m_strTitle);
  m_lblTitle->setGeometry(Px(16), Px(7), Px(210), Px(21));

  m_lblMsg->SetTextColor(RGB(0, 0, 0))->SetAlignLeft()->SetLineAlignment(1);
  m_lblMsg->SetFontSizeAdd(m_layout.messageFontAdd);
  m_lblMsg->SetWindowText(m_strMsg);
  m_lblMsg->setGeometry(Px(m_layout.message));

  m_btnClose->SetImages(m_pImgCloseNormal, m_pImgCloseHover, m_pImgCloseHover, nullptr, nullptr, nullptr,
                        nullptr);
  m_btnClose->SetBkColor(g_SkinStyle.clrTitleBand);
  m_btnClose->MoveWindow(Px(276), Px(9), Px(16), Px(15));

  PlaceButton(m_btnOk, m_layout.ok, false);
  PlaceButton(m_btnCancel, m_layout.cancel, true);

  resize(Px(m_layout.window.width()), Px(m_layout.window.height()));
  move(0, 0);

  // A refill may find timers of the previous request still running; an old countdown must not tick
  // into the new one.
  StopTimers();
  SetTimer(TIMER_POPMSG_SHOW, 10);
  // One tick a second, so the countdown value is in seconds.
  if (m_countdown.Running()) SetTimer(TIMER_POPMSG_COUNTDOWN, 1000);
  if (m_layout.watch) SetTimer(TIMER_POPMSG_WATCH, 100);

  if (m_bTopmost) {
    SetTopMost(true);
    QWidget* parent = parentWidget();
    QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    // Centring uses width() and height() and therefore has to follow the resize. Without a screen
    // the box stays at 0, 0.
    if (screen) {
      const QRect work = screen->availableGeometry();
      const POINT pt = CenterInWorkArea(kz::wnd::ToRECT(work), SIZE{width(), height()});
      move(pt.x, pt.y);
    }
    raise();
    activateWindow();
  }
}

void CDlgPopMsg::ShowModeless(QWidget* parent) {
  // The flags are passed on because setParent with a parent alone clears the window flags and
  // would make the box a child embedded in the parent. setParent also hides the widget, so the
  // show below is needed.
  if (parent && parent != parentWidget()) setParent(parent, windowFlags());
  m_bModal = false;
  // An already created box is only filled again, with what ResetMsg stored.
  if (!IsCreated())
    Create(parent);
  else
    InitBox();
  ShowWindow(SW_SHOW);
}

// Hides the box but keeps the object and its controls, ready for the next ShowModeless.
void CDlgPopMsg::DestroyWindow() {
  StopTimers();
  hide();
}

void CDlgPopMsg::StopTimers() {
  KillTimer(TIMER_POPMSG_SHOW);
  KillTimer(TIMER_POPMSG_COUNTDOWN);
  KillTimer(TIMER_POPMSG_WATCH);
}

void CDlgPopMsg::showEvent(QShowEvent* e) {
  CDlgCommon::showEvent(e);
  m_bShown = true;
  // The flag is set before the call is queued, so further show events of the same request do not
  // queue a second one.
  if (!m_bHookCalled && ShownHook()) {
    m_bHookCalled = true;
    // After the show has finished, so that the hook may end the box.
    QTimer::singleShot(0, this, [this] {
      // Checked again because the hook may have been removed or the box hidden since the call was
      // queued. With this as context, the call is dropped if the box is destroyed first.
      if (ShownHook() && isVisible()) ShownHook()(*this);
    });
  }
}

void CDlgPopMsg::OnTimer(UINT id) {
  switch (id) {
    case TIMER_POPMSG_SHOW:
      // If no show event has come by the first tick, the box is shown here; the next tick finds
      // m_bShown set and stops the timer.
      if (!m_bShown) {
        ShowWindow(SW_SHOWNORMAL);
        update();
        m_bShown = true;
      } else {
        KillTimer(TIMER_POPMSG_SHOW);
      }
      break;
    case TIMER_POPMSG_COUNTDOWN: {
      const auto step = m_countdown.Tick();
      if (step == kz::ui::CPopMsgCountdown::Step::Idle) {
        KillTimer(TIMER_POPMSG_COUNTDOWN);
        break;
      }
      if (m_nType == kz::ui::POPMSG_OFFICE_ASK)
        m_btnCancel->SetText(kz::ui::PopMsgCountdownText(GetLangText(3289), m_countdown.Left()));
      // The button text was renewed above, before the step is acted on. RunCancel takes the full
      // cancel path, so a pending control request is also answered.
      if (step == kz::ui::CPopMsgCountdown::Step::RunCancel) {
        KillTimer(TIMER_POPMSG_COUNTDOWN);
        OnCancel();
      } else if (step == kz::ui::CPopMsgCountdown::Step::EndOk) {
        KillTimer(TIMER_POPMSG_COUNTDOWN);
        Finish(IDOK);  // the countdown never runs the OK action
      }
      break;
    }
    case TIMER_POPMSG_WATCH: {
      // The host callbacks are optional, and an unset one counts as "no". A request can count as
      // withdrawn only when a requester id is set.
      const kz::ui::CUiHost& host = kz::ui::UiHost();
      const bool reconnecting = host.isReconnecting && host.isReconnecting();
      const bool withdrawn =
          m_nRequester != 0 && host.isControlRequestPending && !host.isControlRequestPending(m_nRequester);
      const bool controlling = host.reControlStatus && host.reControlStatus() != 0;
      if (reconnecting || withdrawn || controlling) {
        // Stopped before OnCancel so that this 100 ms timer cannot cancel a second time.
        KillTimer(TIMER_POPMSG_WATCH);
        OnCancel();
      }
      break;
    }
    default:
      break;
  }
}

void CDlgPopMsg::RunOkAction() {
  switch (m_layout.okAction) {
    case PopMsgAction::None:
      break;
    case PopMsgAction::OpenPhotoFolder:
      if (auto url = kz::ui::SafeFolderUrl(g_AppInfo.strPhotoPath))
        OpenUrl(*url);
      else
        LOG_WARN("photo folder not found, nothing opened");
      break;
    case PopMsgAction::AnswerControlRequest:
      // 1 accepts the request; OnCancel sends 0 to refuse it.
      if (m_nRequester != 0 && kz::ui::UiHost().answerControlRequest)
        kz::ui::UiHost().answerControlRequest(1, m_nRequester);
      break;
    case PopMsgAction::OpenFeedbackUrl:
    case PopMsgAction::OpenOfficeUrl: {
      const bool feedback = m_layout.okAction == PopMsgAction::OpenFeedbackUrl;
      // The feedback address has an empty default, so without an entry nothing opens, while the
      // office page falls back to DEFAULT_OFFICE_URL.
      const QString text =
          feedback ? kz::profile::ReadString(g_ConfigManger.GetClientIniPath(), QStringLiteral("feedback"),
                                             QStringLiteral("Decodeurl"), QString(), MAX_PATH)
                   : kz::profile::ReadString(g_ConfigManger.GetClientIniPath(), QStringLiteral("WPSwebsite"),
                                             QStringLiteral("officialURL"),
                                             QString::fromLatin1(DEFAULT_OFFICE_URL), MAX_PATH);
      // An empty address is left quietly; one that SafeWebUrl turns down is logged.
      if (text.isEmpty()) break;
      if (auto url = kz::ui::SafeWebUrl(text))
        OpenUrl(*url);
      else
        LOG_WARN("address is not an http(s) address, not opened");
      break;
    }
  }
}

void CDlgPopMsg::Finish(int result) {
  // The modeless box lives on after it is hidden, so its timers must be stopped here. The result
  // reaches a caller only in the modal case, through EndDialog.
  StopTimers();
  if (m_bModal)
    EndDialog(result);
  else
    DestroyWindow();
}

void CDlgPopMsg::OnOK() {
  // Stopped first, so that no tick can end the box while the action runs.
  KillTimer(TIMER_POPMSG_COUNTDOWN);
  RunOkAction();
  Finish(IDOK);
}

void CDlgPopMsg::OnCancel() {
  KillTimer(TIMER_POPMSG_COUNTDOWN);
  // The cancel and close buttons, a countdown ending in RunCancel and the watch timer all come
  // through here, so each of them refuses a modeless control request. Modal boxes send no answer.
  if (!m_bModal && m_nType == kz::ui::POPMSG_CONTROL_REQUEST && m_nRequester != 0 &&
      kz::ui::UiHost().answerControlRequest)
    kz::ui::UiHost().answerControlRequest(0, m_nRequester);
  Finish(IDCANCEL);
}
