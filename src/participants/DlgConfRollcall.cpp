/*
 * Shows who of the registered members is in the meeting, with counters, a filter and an export to
 * a text file. Each show starts a member query on a worker thread; its answer is queued back to
 * the dialog's thread, merged there with the current participants into m_result, and listed. The
 * list items point into m_result.rows, so the list has to be refilled whenever m_result is
 * replaced. A generation number separates the answer of the latest query from older ones.
 */
#include "participants/DlgConfRollcall.h"

#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWindow>

#include "Common/ConfigManger.h"
#include "Common/Fonts.h"
#include "Common/LangText.h"
#include "Common/SkinStyle.h"
#include "conference/ConfManager.h"
#include "conference/MainFrame.h"
#include "participants/ChairBox.h"
#include "platform/core/Log.h"
#include "ui/ComboBoxXP.h"
#include "ui/ControlStateRules.h"
#include "ui/IconListBox.h"
#include "ui/KzPngButton.h"
#include "ui/TransparentStatic.h"

using namespace kz::participants;

namespace {
int Px(double v) {
  return kz::ui::ScalePx(v, g_fExchangePW);
}
constexpr COLORREF CLR_WHITE = RGB(255, 255, 255);
// Text of a failed export (the file could not be written).
constexpr UINT EXPORT_FAILED_TEXT = LANG_ID(2485);

// Holds the replacement for the save dialog, shared by all instances of the class. While it is
// empty, OnExport opens QFileDialog.
std::function<QString(QWidget*)>& SaveChooser() {
  static std::function<QString(QWidget*)> chooser;
  return chooser;
}
}  // namespace

void CDlgConfRollcall::SetSaveChooser(std::function<QString(QWidget*)> chooser) {
  SaveChooser() = std::move(chooser);
}

CDlgConfRollcall::CDlgConfRollcall(XMainFrame* frame, QWidget* parent) : CDlgCommon(parent), m_pFrame(frame) {
  m_bSwallowKeys = 1;
  m_bMovable = 0;  // dragged by the top band only
  m_lblTitle = new CTransparentStatic(this, 1077);
  m_btnClose = new CKzPngButton(this, 1078);
  m_lblPresent = new CTransparentStatic(this, 1265);
  m_lblAbsent = new CTransparentStatic(this, 1266);
  m_combo = new CComboBoxXP(this);
  m_btnExport = new CKzPngButton(this, 1079);
  m_list = new CIconListBox(this);
  m_list->SetHeaderRow(false);
  connect(m_btnClose, &QAbstractButton::clicked, this, [this] { hide(); });
  connect(m_btnExport, &QAbstractButton::clicked, this, [this] { OnExport(); });
  connect(m_combo, &QComboBox::currentIndexChanged, this, [this](int) { OnFilterChange(); });
}

CDlgConfRollcall::~CDlgConfRollcall() {
  // Destroying a std::thread that is still joinable ends the program, so the destructor waits
  // until a running query has returned.
  if (m_worker.joinable()) m_worker.join();
}

BOOL CDlgConfRollcall::OnInitDialog() {
  CDlgCommon::OnInitDialog();
  m_lblTitle->SetAlignLeft()->SetTextColor(CLR_WHITE)->SetLineAlignment(1);
  m_btnClose->SetImages(g_ConfigManger.LoadPNG(162), g_ConfigManger.LoadPNG(160), g_ConfigManger.LoadPNG(160),
                        nullptr, nullptr, nullptr, nullptr);
  m_btnClose->SetBkColor(g_SkinStyle.clrTitleBand);
  m_lblPresent->SetAlignLeft()->SetLineAlignment(1);
  m_lblAbsent->SetAlignLeft()->SetLineAlignment(1);
  m_list->SetIcons(g_fExchangePW > 1.1 ? g_ConfigManger.LoadScaledPNG(858) : g_ConfigManger.LoadPNG(858),
                   g_ConfigManger.LoadPNG(180), g_ConfigManger.LoadPNG(174));
  m_list->SetItemHeight(Px(24));
  m_combo->SetBorderColor(g_clrLine);
  m_combo->setFont(g_fontDefault);
  m_btnExport->SetImages(g_ConfigManger.LoadPNG(178), g_ConfigManger.LoadPNG(176), g_ConfigManger.LoadPNG(176),
                         nullptr, nullptr, nullptr, nullptr);
  m_btnExport->SetDrawText(1)->SetTextColors(CLR_WHITE, CLR_WHITE, CLR_WHITE, CLR_WHITE);
  ReloadTexts();
  // ReloadTexts restores the previous index, which is -1 on a combo box that was empty, so the
  // first entry is selected here.
  m_combo->setCurrentIndex(0);
  Layout();
  CenterOnOwner();
  return TRUE;
}

void CDlgConfRollcall::Layout() {
  const bool english = g_ConfigManger.GetLanguage() == 1;
  resize(Px(320), Px(468));
  m_lblTitle->setGeometry(Px(12), Px(7), Px(220), Px(17));
  m_btnClose->MoveWindow(Px(293), Px(7), Px(16), Px(16));
  m_lblPresent->setGeometry(Px(30), Px(66), Px(92), Px(17));
  if (english)
    m_lblAbsent->setGeometry(Px(155), Px(66), Px(142), Px(17));
  else
    m_lblAbsent->setGeometry(Px(185), Px(66), Px(92), Px(17));
  m_list->setGeometry(Px(30), Px(95), Px(260), Px(294));
  m_combo->setGeometry(Px(48), Px(414), Px(138), Px(24));
  m_btnExport->MoveWindow(Px(216), Px(414), Px(74), Px(24));
}

void CDlgConfRollcall::ReloadTexts() {
  setWindowTitle(GetLangText(2371));
  m_lblTitle->SetWindowText(GetLangText(2371));
  m_btnExport->SetText(GetLangText(2374));
  const int sel = m_combo->currentIndex();
  {
    // Clearing and refilling would otherwise emit index changes and rebuild the list each time;
    // the selection is the same afterwards, so the list can stay.
    const QSignalBlocker block(m_combo);
    m_combo->clear();
    // The order of the entries is the filter value handed to RollcallPasses: 0 all, 1 present, 2
    // absent.
    m_combo->addItem(GetLangText(3040));
    m_combo->addItem(GetLangText(3043));
    m_combo->addItem(GetLangText(3046));
    m_combo->setCurrentIndex(sel);
  }
  if (IsCreated()) Layout();
  UpdateCounters();
}

// The numbers come from the whole result, so the filter does not change them.
void CDlgConfRollcall::UpdateCounters() {
  m_lblPresent->SetWindowText(QStringLiteral("%1:%2").arg(GetLangText(3034)).arg(m_result.present));
  m_lblAbsent->SetWindowText(QStringLiteral("%1:%2").arg(GetLangText(3037)).arg(m_result.absent));
}

void CDlgConfRollcall::Show(int) {
  if (!IsCreated()) Create(parentWidget());
  ShowWindow(SW_SHOW);
  StartFetch();
}

void CDlgConfRollcall::StartFetch() {
  m_list->ResetContent();
  XConfManager* conf = m_pFrame != nullptr ? m_pFrame->GetConfManager() : nullptr;
  if (conf == nullptr) return;
  if (m_worker.joinable()) m_worker.join();  // a previous fetch ends within the answer time limit
  // The worker just joined may already have queued its answer. If that one carries number 4 and
  // this fetch gets 5, ApplyFetch drops the older answer when it is delivered.
  const unsigned generation = ++m_nGeneration;
  m_bFetching = true;
  QPointer<CDlgConfRollcall> self(this);
  // The service answers from the caller's role; no name or password is sent along.
  m_worker = std::thread([self, conf, generation] {
    std::vector<ST_ROLLCALL_MEMBER> members;
    const int result = conf->QueryConfMembers(QString(), QString(), 0, members);
    if (!self) return;
    // Widgets may only be touched in the GUI thread, so the answer travels as a queued call. The
    // lambda is mutable so that the member vector can be moved on instead of copied.
    QMetaObject::invokeMethod(
        self.data(),
        [self, generation, result, members = std::move(members)]() mutable {
          if (self) self->ApplyFetch(generation, result, std::move(members));
        },
        Qt::QueuedConnection);
  });
}

void CDlgConfRollcall::ApplyFetch(unsigned generation, int result, std::vector<ST_ROLLCALL_MEMBER> members) {
  // An outdated answer leaves m_bFetching set, because the newer fetch is still under way.
  if (generation != m_nGeneration) return;
  m_bFetching = false;
  if (result != 0) {
    LOG_INFO("roll call: member query failed (%d)", result);
    OpenChairBox(window(), GetLangText(1), GetLangText(2377), 0);
    // Called after a failure too, so a listener learns that the fetch has ended either way.
    if (onLoaded) onLoaded();
    return;
  }
  std::vector<ST_USER_RECORD> users;
  if (XConfManager* conf = m_pFrame != nullptr ? m_pFrame->GetConfManager() : nullptr) conf->GetUserList(users);
  LOG_DEBUG("[DlgConfRollcall:%d] <当前会中的总人数：%d 从服务器获取的总人数：%d>", __LINE__,
            static_cast<int>(users.size()), static_cast<int>(members.size()));
  // Replacing the result frees the rows that list items may point to, as a filter change during
  // the fetch can have filled the list again. FillList must therefore follow directly.
  m_result = BuildRollcall(members, users);
  // Without a selection the index is -1, which is raised to 0 and lists all rows.
  FillList(std::max(0, m_combo->currentIndex()));
  UpdateCounters();
  if (onLoaded) onLoaded();
}

void CDlgConfRollcall::FillList(int filter) {
  m_list->ResetContent();
  for (const RollcallRow& row : m_result.rows) {
    if (!RollcallPasses(row, filter)) continue;
    const int i = m_list->AddString(row.display);
    // The item keeps the address of a record inside m_result.rows; adding, removing or sorting
    // rows without a refill would leave it pointing at the wrong place.
    m_list->SetItemDataPtr(i, &row.rec);
  }
}

void CDlgConfRollcall::OnFilterChange() {
  const int sel = m_combo->currentIndex();
  if (sel < 0) return;
  FillList(sel);
}

void CDlgConfRollcall::OnExport() {
  if (m_list->GetCount() == 0) return;
  const QString path = SaveChooser() ? SaveChooser()(this)
                                     : QFileDialog::getSaveFileName(this, QStringLiteral("Save as"),
                                                                    GetLangText(2482) + QStringLiteral(".txt"),
                                                                    QStringLiteral("文本文件(*.txt);;所有文件(*.*)"));
  if (path.isEmpty()) return;
  std::vector<const RollcallRow*> listed;
  // What is exported is the list as filtered and in its order. An item knows only its record,
  // while the export needs the whole row, so the row is found by comparing addresses; members with
  // equal ids thus stay apart.
  for (int i = 0; i < m_list->GetCount(); ++i) {
    const auto* rec = static_cast<const ST_ROLLCALL_MEMBER*>(m_list->GetItemDataPtr(i));
    for (const RollcallRow& row : m_result.rows)
      if (&row.rec == rec) listed.push_back(&row);
  }
  const QByteArray bytes = RollcallExport(listed, QDateTime::currentDateTime());
  QFile f(path);
  // A short write or a failed flush counts as failure as well. The flush forces buffered bytes
  // out, so a full disk is noticed here and not when the file is closed.
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size() || !f.flush()) {
    LOG_WARN("roll call export failed: %s", qPrintable(f.errorString()));
    OpenChairBox(this, GetLangText(1), GetLangText(EXPORT_FAILED_TEXT), 0);
  }
}

void CDlgConfRollcall::OnEraseBkgnd(QPainter& p) {
  CDlgCommon::OnEraseBkgnd(p);
  p.setPen(QColor(229, 229, 229));
  // One pixel outside the list on each side: at scale 1 the list covers columns 30 to 289 and the
  // frame runs from 29 to 290.
  p.drawRect(Px(29), Px(94), m_list->width() + Px(2) - 1, m_list->height() + Px(2) - 1);
}

void CDlgConfRollcall::mousePressEvent(QMouseEvent* e) {
  setFocus();
  // Only the top band moves the window.
  if (e->button() == Qt::LeftButton && e->position().y() < 30) {
    // The window system carries out the drag from here on, so no mouse-move handling is needed.
    if (QWindow* w = windowHandle()) w->startSystemMove();
    return;
  }
  CDlgCommon::mousePressEvent(e);
}

void CDlgConfRollcall::wheelEvent(QWheelEvent* e) {
  QScrollBar* bar = m_list->verticalScrollBar();
  // Each event moves the list by one step whatever the size of the delta: from value 5, a delta of
  // 120 gives 4 and one of -120 gives 6. The clamp stops at both ends.
  const int pos = bar->value() + (e->angleDelta().y() > 0 ? -1 : 1);
  bar->setValue(std::clamp(pos, bar->minimum(), bar->maximum()));
  e->accept();
}
