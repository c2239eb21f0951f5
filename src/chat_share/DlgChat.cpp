/*
 * Runs the chat panel: it lays out the conversation frame, target box, buttons and input box,
 * sends what is typed and shows what arrives. Sending and receiving both go through the chat
 * rules, add a time line if one is due, replace an overfull canvas and then append a bubble. The
 * target box is shared state: it names the recipient when sending and also helps decide whether a
 * received message is shown. It is rebuilt from the room's rights and switches, and kept up to
 * date as users join and leave. The controls exist only after OnInitDialog.
 */
#include "chat_share/DlgChat.h"

#include <QApplication>
#include <QCursor>
#include <QDateTime>
#include <QKeyEvent>
#include <QPainter>

#include "Common/ConfigManger.h"
#include "Common/Fonts.h"
#include "Common/SkinStyle.h"
#include "chat_share/ChatDisplay.h"
#include "chat_share/ChatGeometry.h"
#include "chat_share/ChatRules.h"
#include "components/cs/CsRecords.h"
#include "conference/ConfManager.h"
#include "conference/MainFrame.h"
#include "conference/PeerCommands.h"
#include "platform/core/Log.h"
#include "ui/ComboBoxXP.h"
#include "ui/JVGdiBtn.h"
#include "ui/KzPngButton.h"
#include "ui/UiHost.h"
#include "views/AppShellViews.h"
#include "views/MainWindowChildViews.h"
#include "views/RoomControlViews.h"

using namespace kz::chat;

namespace {

constexpr int IDS_APP_TITLE = 1;
constexpr int IDS_CLAP_TIP = 499;
constexpr int IDS_SEND = 946;
constexpr int IDS_PRIVATE_TO = 2860;
constexpr int IDS_PRIVATE_I = 2863;
constexpr int IDS_TOO_LONG = 3106;
constexpr UINT IDP_CLAP = 146;
constexpr UINT IDP_CLAP_HOVER = 230;
constexpr COLORREF kToolBand = RGB(221, 221, 221);

// Uses the same scale that LayoutControls passes to ComputeChatLayout, so the painted band lines
// up with the controls on it.
int S(double v) {
  return static_cast<int>(v * g_fExchangePW);
}

// The name field holds 32 code units and may fill them all without a terminating zero, so the
// search is bounded and the length is passed on explicitly.
QString NameOf(const ST_USER_ITEM_DEPT& u) {
  const char16_t* end = std::find(u.szName, u.szName + 32, u'\0');
  return QString::fromUtf16(u.szName, static_cast<qsizetype>(end - u.szName));
}

}  // namespace

CDlgChat::CDlgChat(QWidget* parent) : kz::CDialogBase(parent) {
  setWindowFlags(Qt::Widget);
  // The first message of a meeting always gets a time line.
  m_tLastTimeLine = Now() - 3600;
}

CDlgChat::~CDlgChat() {
  // Deleting the frame here takes it off Qt's child list, so the base class won't delete it again,
  // and its reply callback is gone while this panel's members still exist.
  delete m_pFrame;
  m_pFrame = nullptr;
}

qint64 CDlgChat::Now() const {
  return clock ? clock() : QDateTime::currentSecsSinceEpoch();
}

void CDlgChat::SetPopClap(kz::views::IPopClapWnd* popClap) {
  m_pPopClap = popClap;
  m_pPopClapWnd = popClap != nullptr ? popClap->Widget() : nullptr;
  if (m_pPopClapWnd != nullptr) m_pPopClapWnd->hide();
  EnableClap();
}

kz::views::IPopClapWnd* CDlgChat::PopClap() const {
  // The check is on the window pointer, not on the interface pointer, so callers must go through
  // here instead of using m_pPopClap directly.
  return m_pPopClapWnd != nullptr ? m_pPopClap : nullptr;
}

kz::views::IPopClapView* CDlgChat::GetPopClap() {
  return PopClap();
}

// The sounds button works only through the pop-up, which knows whether the
// room allows meeting sounds and I may start them.
void CDlgChat::EnableClap() {
  // SetPopClap can run before the controls are created; there is no button to switch yet.
  if (m_pClap == nullptr) return;
  kz::views::IPopClapWnd* pop = PopClap();
  m_pClap->Enable(pop != nullptr && pop->CanStartSounds());
}

// --- creation -------------------------------------------------------------------------

BOOL CDlgChat::OnInitDialog() {
  if (m_pFrame == nullptr) {
    m_pFrame = new CDlgChatFrame(this);
    // A click on a bubble's reply button ends up here with the sender's id and makes that user the
    // recipient.
    m_pFrame->onReply = [this](int id) { SelectChatTarget(id); };
    m_pFrame->show();
  }
  // At scale 1 an available screen height of 1040 gives a panel of 320 x 970. Without a screen the
  // height is 600, and it never falls below the scaled 200.
  resize(S(320), std::max(S(200), QGuiApplication::primaryScreen() != nullptr
                                      ? QGuiApplication::primaryScreen()->availableGeometry().height() - S(70)
                                      : S(600)));
  InitControls();
  // Needed explicitly: the resize above comes before the controls exist, and resizeEvent skips the
  // layout as long as m_pSend is null.
  LayoutControls();
  QFont font = g_fontDefault;
  font.setPixelSize(std::max(1, S(12)));
  m_pInput->setFont(font);
  return TRUE;
}

void CDlgChat::InitControls() {
  const double s = g_fExchangePW;
  m_pTarget = new CComboBoxXP(this);
  kz::ui::SetControlId(m_pTarget, IDC_CHAT_TARGET);
  m_pTarget->setFont(g_fontDefault);
  m_pTarget->SetListOnly(true, g_clrLine);
  m_pTarget->SetBorderColor(g_clrLine);
  m_pTarget->SetWheelGuard(1);

  m_pSend = new CJVGdiBtn(this, IDC_CHAT_SEND);
  m_pSend->SetTextOffsetX(static_cast<int>(-4 * s));
  m_pSend->SetTextOffsetY(static_cast<int>(-2 * s));
  m_pSend->SetFocusBkColor(false, 0);
  m_pSend->SetHoverBkColor(true, RGB(220, 236, 255));
  m_pSend->SetBkColor(true, RGB(255, 255, 255));
  m_pSend->SetTextColor(RGB(57, 138, 241), RGB(57, 138, 241));
  m_pSend->SetTextAlign(1, 1);
  m_pSend->SetHoverTrack(true);
  m_pSend->SetWindowText(GetLangText(IDS_SEND));
  connect(m_pSend, &QAbstractButton::clicked, this, [this] { OnBnClickedSend(); });

  m_pClap = new CKzPngButton(this, IDC_CHAT_CLAP);
  m_pClap->LoadImages(IDP_CLAP, IDP_CLAP, IDP_CLAP_HOVER);
  // The same grey that paintEvent fills the tool band with, so the button blends into it. Change
  // both together.
  m_pClap->SetBkColor(kToolBand);
  m_pClap->SetDrawText(0);
  m_pClap->setToolTip(GetLangText(IDS_CLAP_TIP));
  connect(m_pClap, &QAbstractButton::clicked, this, [this] { OnBnClickedClap(); });

  m_pInput = new QPlainTextEdit(this);
  kz::ui::SetControlId(m_pInput, IDC_CHAT_INPUT);
  m_pInput->setFrameShape(QFrame::NoFrame);
  QPalette pal = m_pInput->palette();
  pal.setColor(QPalette::Base, QColor(243, 243, 243));
  m_pInput->setPalette(pal);
}

void CDlgChat::resizeEvent(QResizeEvent* e) {
  kz::CDialogBase::resizeEvent(e);
  // m_pSend stands for all the controls, since InitControls creates them together. LayoutControls
  // uses them without null checks.
  if (m_pSend != nullptr) LayoutControls();
}

void CDlgChat::LayoutControls() {
  const ChatLayout l = ComputeChatLayout(width(), height(), g_fExchangePW);
  // Kept for paintEvent, which derives the band's position from it. Both must work from the same
  // input height.
  m_nInputHeight = l.inputHeight;
  if (m_pFrame != nullptr) m_pFrame->setGeometry(l.frame);
  m_pTarget->setGeometry(l.target);
  m_pClap->setGeometry(l.clap);
  m_pSend->setGeometry(l.send);
  m_pInput->setGeometry(l.input);
  update();
}

void CDlgChat::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const int W = width();
  const int H = height();
  const int B = m_nInputHeight;
  p.fillRect(rect(), QColor(243, 243, 243));
  p.fillRect(QRect(0, H - B - S(40) - 1, W, 1), QColor(232, 232, 232));
  p.fillRect(QRect(0, H - B - S(40), W, S(40)), QColor(221, 221, 221));
  p.fillRect(QRect(0, H - S(101) + 1, W, 1), QColor(232, 232, 232));
}

void CDlgChat::ReloadTexts() {
  if (m_pSend == nullptr) return;
  m_pSend->SetWindowText(GetLangText(IDS_SEND));
  // The group captions are translated texts inside the target box, so the list is rebuilt. That
  // also puts the selection back to the default entry, dropping a user chosen before.
  if (m_pMainFrame != nullptr && m_pMainFrame->GetConfManager() != nullptr &&
      m_pMainFrame->GetConfManager()->GetRoomPrivateData() != nullptr)
    UpdateChatTargets(m_pMainFrame->GetConfManager()->GetRoomPrivateData()[ROOMDATA_OFS_CHAT_RIGHTS]);
  m_pClap->setToolTip(GetLangText(IDS_CLAP_TIP));
  if (kz::views::IPopClapWnd* pop = PopClap()) pop->ReloadTexts();
}

// --- keys -------------------------------------------------------------------------------

bool CDlgChat::PreTranslateKey(QKeyEvent* e) {
  if (e->type() != QEvent::KeyPress) return false;
  const int key = e->key();
  // Returning true reports the key as used up, so Escape does nothing in the chat panel.
  if (key == Qt::Key_Escape) return true;
  // Modifiers are not looked at, so Shift+Enter sends as well.
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    // Enter never breaks the line; it sends the text as it stands now, so
    // that keys typed right after it begin the next message.
    if (m_pInput != nullptr && QApplication::focusWidget() == m_pInput && !m_pInput->toPlainText().isEmpty())
      OnBnClickedSend();
    return true;
  }
  // Any other key for the input box is its own (blanks included): the panel
  // hands it over, so that the meeting window's key filter does not take it.
  if (m_pInput != nullptr && QApplication::focusWidget() == m_pInput) {
    // QPlainTextEdit::event is protected, while QObject::event is public. The call is virtual, so
    // the input box's own handler still runs.
    static_cast<QObject*>(m_pInput)->event(e);
    return true;
  }
  return false;
}

void CDlgChat::keyPressEvent(QKeyEvent* e) {
  // Accepting the event keeps Qt from passing it on to the parent, and returning early keeps it
  // from the base class.
  if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    e->accept();
    return;
  }
  kz::CDialogBase::keyPressEvent(e);
}

BOOL CDlgChat::IsCursorInInput() const {
  if (m_pInput == nullptr || !m_pInput->isVisible()) return FALSE;
  return QRect(m_pInput->mapToGlobal(QPoint(0, 0)), m_pInput->size()).contains(QCursor::pos()) ? TRUE : FALSE;
}

// --- sending ----------------------------------------------------------------------------

void CDlgChat::OnBnClickedSend() {
  if (m_pInput == nullptr) return;
  const QString text = m_pInput->toPlainText();
  // The box keeps line feeds as "\n"; the wire form folds "\r\n".
  QString typed = text;
  // Going to "\n" first keeps an existing "\r\n" from turning into "\r\r\n". Each break then
  // counts as two units towards the limit: 990 units including 10 breaks become 1000 and are
  // refused, as the limit is 998.
  typed.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
      .replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
  std::vector<char> payload;
  QString folded;
  const PayloadResult r = BuildChatPayload(typed, &payload, &folded);
  if (r == PayloadResult::Empty) return;
  // The input box is cleared only after a successful pass to the end, so a text that is too long
  // stays there to be shortened. The same holds for the early returns below.
  if (r == PayloadResult::TooLong) {
    if (m_pMainFrame != nullptr && m_pMainFrame->GetMainWindow() != nullptr)
      m_pMainFrame->GetMainWindow()->PopMsg(GetLangText(IDS_APP_TITLE), GetLangText(IDS_TOO_LONG), 0, 0,
                                            nullptr);
    return;
  }
  const int sel = m_pTarget != nullptr ? m_pTarget->currentIndex() : -1;
  if (sel < 0) return;
  // The item data is the recipient on the wire: one of the two group values or a user id.
  const WORD recipient = static_cast<WORD>(m_pTarget->itemData(sel).toUInt());
  const QString targetCaption = m_pTarget->itemText(sel);
  XConfManager* conf = m_pMainFrame != nullptr ? m_pMainFrame->GetConfManager() : nullptr;
  auto me = conf != nullptr ? conf->GetMyUserItem() : nullptr;
  if (!me) return;
  const QString myName = NameOf(*me);
  AddTimeLineIfDue();
  // The size fits a WORD: the longest text gives 4 + 2 * (998 + 2) = 2004 bytes.
  conf->Transmit(recipient, SUBCOMMAND_CHAT, payload.data(), static_cast<WORD>(payload.size()));
  LOG_DEBUG("chat sent to %d, %d bytes", recipient, static_cast<int>(payload.size()));
  if (m_pFrame != nullptr) {
    const QString header =
        recipient == CHAT_TARGET_ALL
            ? myName
            : GetLangText(IDS_PRIVATE_I) + " " + GetLangText(IDS_PRIVATE_TO) + " " + targetCaption;
    RenewCanvasIfFull();
    // Shows the folded text, the same as the receivers get. The sender id is 0 and the private
    // flag is off even for a private message; the header names the target instead.
    m_pFrame->Canvas()->AddChatBubble(folded, header, 1, 0, 0);
  }
  m_pInput->clear();
  m_pInput->setFocus();
}

// --- receiving --------------------------------------------------------------------------

QString CDlgChat::GetSenderName(WORD sender, bool* privileged) const {
  *privileged = false;
  XConfManager* conf = m_pMainFrame != nullptr ? m_pMainFrame->GetConfManager() : nullptr;
  auto u = conf != nullptr ? conf->GetUserItem(sender, 1) : nullptr;
  // A sender missing from the user list gets an empty name and no privilege, so the message is
  // shown only if the target box holds the matching entry.
  if (!u) return {};
  *privileged = kz::chat::IsAdminRole(u->byRole) || u->byLeadState == 2;
  return NameOf(*u);
}

void CDlgChat::OnRecvChatMsg(WORD recipient, WORD sender, const char* payload, WORD length) {
  XConfManager* conf = m_pMainFrame != nullptr ? m_pMainFrame->GetConfManager() : nullptr;
  auto me = conf != nullptr ? conf->GetMyUserItem() : nullptr;
  if (!me) return;
  ReceiveFacts facts;
  facts.recipient = recipient;
  facts.sender = sender;
  facts.myId = me->wUserID;
  facts.myRole = me->byRole;
  // Has to run before DecideReceive, because it also fills in senderPrivileged.
  const QString senderName = GetSenderName(sender, &facts.senderPrivileged);
  // Copied in box order, so an index in facts.targets is also an index in the box. The rename
  // through senderEntry below depends on that.
  for (int i = 0; m_pTarget != nullptr && i < m_pTarget->count(); ++i)
    facts.targets.push_back(m_pTarget->itemData(i).toUInt());
  const ReceiveDecision d = DecideReceive(facts, length);
  // A private entry follows the sender's current name.
  if (d.senderEntry >= 0 && !senderName.isEmpty()) m_pTarget->setItemText(d.senderEntry, senderName);
  // A refused message leaves no bubble and no time line, and onNewChat is not called.
  if (!d.show) {
    AddSystemMsg(GetLangText(IDS_CHAT_REFUSED));
    return;
  }
  const QString text = ParseChatPayload(payload, length);
  // Private messages are personal: the log carries ids and the length only.
  LOG_DEBUG("收到聊天消息 发送id:%d 接收id:%d 长度:%d", sender, recipient, static_cast<int>(length));
  AddTimeLineIfDue();
  if (m_pFrame == nullptr) return;
  RenewCanvasIfFull();
  // The sender's id goes along so that a reply can select that user in the target box.
  m_pFrame->Canvas()->AddChatBubble(text, senderName, 0, sender, d.privateMsg ? 1 : 0);
  if (onNewChat) onNewChat();
}

void CDlgChat::AddSystemMsg(const QString& text) {
  if (m_pSysMsg != nullptr) m_pSysMsg->AddSystemMsg(text);
}

void CDlgChat::AddNoticeMsg(const QString& text) {
  // Notices and time lines are added without checking the canvas height; the next message bubble
  // does that.
  AddTimeLineIfDue();
  if (m_pFrame != nullptr) m_pFrame->Canvas()->AddChatMsg(text);
  if (m_pMainFrame != nullptr && onNewChat) onNewChat();
}

void CDlgChat::AddTimeLineIfDue() {
  const qint64 now = Now();
  if (!TimeLineDue(now, m_tLastTimeLine)) return;
  if (m_pFrame != nullptr)
    m_pFrame->Canvas()->AddChatMsg(
        QDateTime::fromSecsSinceEpoch(now).toString(QStringLiteral(" yyyy-MM-dd HH:mm:ss ")));
  // Moves on only when a line was due. After a line at 12:00:00, a message at 12:02:59 gets none
  // and leaves the mark alone, while one at 12:03:00 gets a line and becomes the new mark.
  m_tLastTimeLine = now;
}

void CDlgChat::RenewCanvasIfFull() {
  if (m_pFrame == nullptr || m_pFrame->Canvas() == nullptr) return;
  // Renewal drops the old canvas with all its bubbles. Call this before fetching Canvas() for an
  // addition, since a pointer taken earlier would refer to the old canvas.
  if (m_pFrame->Canvas()->m_dwHeight > static_cast<DWORD>(kRenewHeight)) m_pFrame->RenewCanvas();
}

// --- targets ----------------------------------------------------------------------------

void CDlgChat::AddTarget(const QString& caption, DWORD data) {
  // Stored as uint because the readers of the item data use toUInt.
  m_pTarget->addItem(caption, QVariant::fromValue<uint>(data));
}

int CDlgChat::FindTarget(DWORD data) const {
  if (m_pTarget == nullptr) return -1;
  for (int i = 0; i < m_pTarget->count(); ++i)
    if (m_pTarget->itemData(i).toUInt() == data) return i;
  return -1;
}

void CDlgChat::AddChatTarget(const ST_USER_ITEM_DEPT* user) {
  if (user == nullptr || m_pTarget == nullptr || m_pMainFrame == nullptr) return;
  XConfManager* conf = m_pMainFrame->GetConfManager();
  if (conf == nullptr || user->wUserID == m_pMainFrame->GetMyUserID()) return;
  // A joiner is listed under the same rule as those already present.
  const BYTE* rights = conf->GetRoomPrivateData();
  if (rights == nullptr || !CurrentPlan(rights[ROOMDATA_OFS_CHAT_RIGHTS]).users) return;
  // A user reported twice is still listed once. New entries go to the end, so the group entries
  // and the current selection keep their places.
  if (FindTarget(user->wUserID) >= 0) return;
  AddTarget(NameOf(*user), user->wUserID);
}

void CDlgChat::RemoveChatTarget(WORD userId) {
  const int i = FindTarget(userId);
  if (i < 0) return;
  // Falls back to the first entry before removing. Otherwise Qt would move the selection to a
  // neighbouring entry, and the next message could go privately to another user.
  if (m_pTarget->currentIndex() == i) m_pTarget->setCurrentIndex(0);
  m_pTarget->removeItem(i);
}

void CDlgChat::SelectChatTarget(int userId) {
  const int i = FindTarget(static_cast<DWORD>(userId));
  // A user who isn't listed can't be written to, so the current target stays selected.
  if (i < 0) return;
  m_pTarget->setCurrentIndex(i);
  m_pInput->setFocus();
}

void CDlgChat::FillUserTargets() {
  XConfManager* conf = m_pMainFrame != nullptr ? m_pMainFrame->GetConfManager() : nullptr;
  if (conf == nullptr) return;
  const WORD myId = m_pMainFrame->GetMyUserID();
  // Names and ids are copied during the walk and added to the box afterwards, so no user pointer
  // is kept and the box isn't changed inside the callback.
  std::vector<std::pair<QString, WORD>> users;
  conf->ForEachUser([&](ST_USER_ITEM_DEPT* u) {
    if (u->wUserID != myId) users.emplace_back(NameOf(*u), u->wUserID);
    return true;
  });
  for (const auto& [name, id] : users) AddTarget(name, id);
}

void CDlgChat::ResetChatTargets() {
  m_pTarget->clear();
  FillUserTargets();
  // The group entries go in after the users, at fixed places 0 and 1, so they stay on top and
  // index 0 is everybody.
  m_pTarget->insertItem(0, GetLangText(IDS_CHAT_TO_ALL), QVariant::fromValue<uint>(CHAT_TARGET_ALL));
  m_pTarget->insertItem(1, GetLangText(IDS_CHAT_TO_ADMINS), QVariant::fromValue<uint>(CHAT_TARGET_ADMINS));
  m_pTarget->setCurrentIndex(0);
}

TargetPlan CDlgChat::CurrentPlan(BYTE rights) const {
  // Callers must have checked m_pMainFrame. Without a room configuration both switches count as
  // off.
  const ST_ROOM_CONFIG* cfg = m_pMainFrame->GetRoomConfig();
  const auto* raw = reinterpret_cast<const BYTE*>(cfg);
  // The private switch is the top bit of byte 22 of the configuration, the public switch the
  // lowest bit of byte 23.
  return PlanTargets(m_pMainFrame->IsAdmin(), rights, raw != nullptr && (raw[22] & 0x80) != 0,
                     raw != nullptr && (raw[23] & 0x01) != 0);
}

void CDlgChat::UpdateChatTargets(BYTE rights) {
  if (m_pTarget == nullptr || m_pMainFrame == nullptr) return;
  const bool admin = m_pMainFrame->IsAdmin();
  EnableClap();
  const TargetPlan plan = CurrentPlan(rights);
  if (admin) {
    ResetChatTargets();
    LOG_DEBUG("chat targets for an administrator: recipient %u", m_pTarget->currentData().toUInt());
    return;
  }
  // Clearing also drops the selection, so whatever was chosen before is replaced by the plan's
  // default below.
  m_pTarget->clear();
  if (plan.users) FillUserTargets();
  // Each insertion at 0 pushes the earlier entries down: the final order is everybody (if
  // allowed), administrators, users.
  m_pTarget->insertItem(0, GetLangText(IDS_CHAT_TO_ADMINS), QVariant::fromValue<uint>(CHAT_TARGET_ADMINS));
  if (plan.all)
    m_pTarget->insertItem(0, GetLangText(IDS_CHAT_TO_ALL), QVariant::fromValue<uint>(CHAT_TARGET_ALL));
  // The plan selects a group entry that was just inserted, so the search succeeds. With rights
  // 0x02 and the public switch on that is everybody at index 0, otherwise administrators.
  m_pTarget->setCurrentIndex(FindTarget(plan.select));
  LOG_DEBUG("chat targets for rights %u: recipient %u", rights, m_pTarget->currentData().toUInt());
}

// --- meeting sounds ---------------------------------------------------------------------

void CDlgChat::OnBnClickedClap() {
  kz::views::IPopClapWnd* pop = PopClap();
  // Asked again at the click, because the permission may have changed since EnableClap last set
  // the button.
  if (pop == nullptr || !pop->CanStartSounds()) return;
  // The button's rectangle is passed in screen coordinates.
  pop->ShowAbove(QRect(m_pClap->mapToGlobal(QPoint(0, 0)), m_pClap->size()));
}
