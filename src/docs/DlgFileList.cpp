/*
 * Runs the network-disk dialog and the small upload box that goes with it. Button clicks reach
 * OnCommand by control id; disk work goes on to the tree, while page preview, batch mode and
 * upload state are kept here. Library notices can be pushed from another thread: PushDocMsg queues
 * them under m_lock, and a timer takes them out one by one on the window's own thread, where
 * HandleDocMsg turns them into progress text, questions or resets. The preview works by polling
 * for the page's image file until it exists or the tries run out. Both constructors only build and
 * wire the controls; sizes are set in OnInitDialog, so ShowDlg creates the window before it
 * centres it.
 */
#include "docs/DlgFileList.h"

#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QThread>

#include "Common/AppInfo.h"
#include "Common/ConfigManger.h"
#include "Common/Fonts.h"
#include "Common/SkinStyle.h"
#include "Common/Utility.h"
#include "docs/DlgTreeEditStand.h"
#include "docs/DocAsk.h"
#include "docs/DocHost.h"
#include "docs/XDocManager.h"
#include "platform/core/Log.h"
#include "ui/JVGdiBtn.h"
#include "ui/JVGdiBtnImage.h"
#include "ui/KZEditEx.h"
#include "ui/KzPngButton.h"
#include "ui/SkinScrollBar.h"
#include "ui/TransparentStatic.h"
#include "ui/UiHost.h"

extern bool g_bAccountUser;  // the conference login's account user

using kz::views::ST_DOC_MSG;
using namespace kzdocs;

namespace {
int S(double v) {
  // Layout numbers pass through here to be scaled; a bare number beside them, such as the 20 in
  // SetBatchText, stays as it is on every display.
  return ScalePx(v);
}
QString CountText(int n) {
  // The space is dropped from 1000 on, which keeps the long form short in its fixed-width field:
  // 12 gives "/ 12", 1000 gives "/1000".
  return n > 999 ? QStringLiteral("/%1").arg(n) : QStringLiteral("/ %1").arg(n);
}
// The same colour as the strip that OnEraseBkgnd fills; if the two differ, the text and cancel
// button stand out as patches on the strip.
constexpr COLORREF kProgressBack = RGB(254, 239, 172);

// The page preview: the page at its own shape, as large as the pane allows,
// centred; a pane of another shape is not filled by stretching the page.
class CPagePreview : public CJVGdiBtnImage {
 public:
  using CJVGdiBtnImage::CJVGdiBtnImage;

 protected:
  void paintEvent(QPaintEvent* e) override {
    const QImage* img = Image();
    // With no image loaded, as after ReleasePreview, the base class paints the control.
    if (img == nullptr || img->isNull()) {
      CJVGdiBtnImage::paintEvent(e);
      return;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // A page of 800 x 600 in a pane of 400 x 400 becomes 400 x 300 and is drawn at x 0, y 50.
    const QSize fit = img->size().scaled(size(), Qt::KeepAspectRatio);
    p.drawImage(QRect(QPoint((width() - fit.width()) / 2, (height() - fit.height()) / 2), fit), *img);
  }
};
}  // namespace

// ---------------------------------------------------------------------------
// Upload box
// ---------------------------------------------------------------------------

CDlgFileLocalUpInfo::CDlgFileLocalUpInfo(QWidget* parent) : CDlgCommon(parent) {
  m_bSwallowKeys = 1;
  m_title = new CTransparentStatic(this, 1027);
  m_title->SetAlignLeft()->SetLineAlignment(1);
  m_title->SetTextColor(RGB(255, 255, 255));
  m_msg = new CTransparentStatic(this, 1028);
  m_close = new CKzPngButton(this, 1036);
  m_close->LoadImages(162, 162, 160);
  m_close->SetBkColor(g_SkinStyle.clrTitleBand);
  m_hide = new CKzPngButton(this, 1230);
  // The hide button carries a caption: a bare coloured bar says nothing.
  m_hide->LoadImages(178, 178, 178)->SetDrawText(1);
  m_cancel = new CKzPngButton(this, 1231);
  m_cancel->LoadImages(178, 178, 176)->SetDrawText(1);
  m_msg->SetWindowText(GetLangText(3355));
  ReloadTexts();
  // Closing and hiding are the same act: the upload goes on, and the flag keeps later conversion
  // notices from opening the box again. ShowDlg and OnCancelUpload clear the flag.
  auto hideBox = [this] {
    hide();
    m_bHiddenByUser = true;
  };
  connect(m_close, &QAbstractButton::clicked, this, hideBox);
  connect(m_hide, &QAbstractButton::clicked, this, hideBox);
  connect(m_cancel, &QAbstractButton::clicked, this, [this] {
    // The answer comes through a callback that may outlive the box, so the pointer is a guarded
    // one that turns null when the box is destroyed.
    QPointer<CDlgFileLocalUpInfo> self(this);
    AskText(1498, 3121, 1, parentWidget(), [self](int answer) {
      if (self && answer == IDOK) self->OnCancelUpload();
    });
  });
}

BOOL CDlgFileLocalUpInfo::OnInitDialog() {
  CDlgCommon::OnInitDialog();
  resize(S(300), S(170));
  m_title->setGeometry(S(16), S(7), S(210), S(21));
  m_msg->setGeometry(S(16), S(32), S(268), S(90));
  m_close->MoveWindow(S(276), S(9), S(16), S(16));
  m_hide->MoveWindow(S(45), S(126), S(80), S(24));
  m_cancel->MoveWindow(S(175), S(126), S(80), S(24));
  return TRUE;
}

void CDlgFileLocalUpInfo::OnCancelUpload() {
  // The transfer is cancelled before the hook resets the list's state. The hidden-by-user flag is
  // cleared last, so the next upload may show its box even if this one had been hidden.
  if (XDocManager* m = DocManager()) m->CancelUpload();
  if (m_reset) m_reset();
  hide();
  m_bHiddenByUser = false;
}

void CDlgFileLocalUpInfo::ShowDlg() {
  // Creation comes first because the centring below uses the width and height that OnInitDialog
  // sets.
  if (!IsCreated()) Create(parentWidget());
  if (parentWidget() != nullptr) {
    const QRect pr = parentWidget()->window()->geometry();
    move(pr.center() - QPoint(width() / 2, height() / 2));
  }
  // Shown without activation, so a box that pops up during an upload does not take the keyboard
  // from the window in use.
  ShowWindow(SW_SHOWNOACTIVATE);
  raise();
  m_bHiddenByUser = false;
}

// The progress line is the upload's own text; it follows with the next report.
void CDlgFileLocalUpInfo::ReloadTexts() {
  m_title->SetWindowText(GetLangText(3079));
  m_cancel->SetText(GetLangText(3124));
  m_hide->SetText(GetLangText(16));
}
void CDlgFileLocalUpInfo::SetInfoText(const QString& text) {
  m_msg->SetWindowText(text);
}
QString CDlgFileLocalUpInfo::InfoText() const {
  return m_msg->GetWindowText();
}
void CDlgFileLocalUpInfo::ShowCancelButton(bool show) {
  m_cancel->setVisible(show);
}

// ---------------------------------------------------------------------------
// Document list
// ---------------------------------------------------------------------------

CDlgFileList::CDlgFileList(QWidget* parent) : CDlgCommon(parent) {
  m_bSwallowKeys = 1;
  m_title = new CTransparentStatic(this, 1016);
  m_title->SetAlignLeft()->SetLineAlignment(1);
  m_title->SetTextColor(RGB(255, 255, 255));
  m_close = new CKzPngButton(this, 1036);
  m_close->LoadImages(162, 162, 160);
  m_close->SetBkColor(g_SkinStyle.clrTitleBand);
  m_tree = new CFileListTree(this);
  m_tree->SetOwner(this);
  m_newFolder = new CJVGdiBtn(this, 1287);
  m_newFolder->SetTextColor(RGB(0, 0, 0), RGB(0, 0, 0));
  m_upload = new CKzPngButton(this, 1288);
  m_upload->LoadImages(434, 434, 432)->SetDrawText(1);
  m_upload->SetTextColors(RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255));
  m_upload->SetTextOffset(S(17), 0);
  m_present = new CKzPngButton(this, 1238);
  m_present->LoadImages(426, 426, 424, 962)->SetDrawText(1);
  m_present->SetTextColors(RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255));
  m_present->SetTextOffset(S(17), 0);
  // Presenting stays off until UpdateLeaderState reports the presenter role.
  m_present->Enable(FALSE);
  m_preview = new CPagePreview(this, 1289);
  m_preview->SetFullSize();
  m_prev = new CJVGdiBtnImage(this, 1290);
  m_prev->SetImageId(422, 422, false, 0);
  m_next = new CJVGdiBtnImage(this, 1291);
  m_next->SetImageId(430, 430, false, 0);
  m_pageEdit = new CKZEditEx(this);
  m_pageEdit->setObjectName(QStringLiteral("1312"));
  m_pageEdit->SetTextColor(RGB(51, 134, 237), RGB(51, 134, 237))->SetBkColor(RGB(255, 255, 255), RGB(255, 255, 255));
  m_pageEdit->SetFontSize(S(12));
  m_count = new CJVGdiBtn(this, 1037);
  m_count->SetTextColor(RGB(51, 133, 237), RGB(51, 133, 237))->SetTextFontSize(S(12));
  // A button used as a plain label; disabled, it takes no clicks.
  m_count->setEnabled(false);
  m_hint = new CTransparentStatic(this, 1017);
  m_hint->SetTextColor(RGB(140, 140, 140));
  m_progress = new CJVGdiBtn(this, 1292);
  m_progress->SetBkColor(true, kProgressBack)->SetTextFontSize(S(12))->SetTextAlign(0, 1);
  m_progress->SetWindowText(QStringLiteral("文档上传进度信息..."));
  m_progress->hide();
  m_cancelUpload = new CJVGdiBtn(this, 1390);
  m_cancelUpload->SetLinkStyle(1)->SetTextColor(RGB(0, 0, 0), RGB(255, 0, 0))->SetTextFontSize(S(12));
  m_cancelUpload->SetBkColor(true, kProgressBack);
  m_cancelUpload->hide();
  m_batch = new CKzPngButton(this, 1395);
  m_batch->SetDrawText(1);
  m_batch->SetBtnFont(g_fontDefault);
  m_scrollBar = new CSkinScrollBar(Qt::Vertical, this);
  kz::ui::SetControlId(m_scrollBar, 1336);
  // The bitmap is kept in a member because the scroll bar is handed its address, so it must not be
  // a local that ends with the constructor.
  m_scrollSkin = g_ConfigManger.LoadBitmap(96);
  if (!m_scrollSkin.isNull()) m_scrollBar->SetBitmap(&m_scrollSkin);
  m_scrollBar->hide();
  // Bar and tree are tied both ways: the bar's movements go to the tree here, and the tree
  // receives the bar below.
  connect(m_scrollBar, &CSkinScrollBar::scrolled, this,
          [this](int code, int pos) { m_tree->OnVScroll(code, pos); });
  m_tree->SetScrollBar(m_scrollBar);
  m_editor = new CDlgTreeEditStand(this);
  m_editor->SetFocusWnd(this);
  // The tree gets the editor and the editor reports its end back to the tree; this window only
  // passes the result on.
  m_editor->SetEndHandler([this](int how) { m_tree->OnEditEnd(how); });
  m_tree->SetEditor(m_editor);
  // The id is copied into each lambda, so each button sends its own number to OnCommand. A new
  // button needs an entry here as well as a case there.
  for (auto [w, id] : {std::pair<QAbstractButton*, int>{m_close, 1036}, {m_newFolder, 1287}, {m_upload, 1288},
                       {m_present, 1238}, {m_prev, 1290}, {m_next, 1291}, {m_cancelUpload, 1390}, {m_batch, 1395}})
    connect(w, &QAbstractButton::clicked, this, [this, id = id] { OnCommand(id); });
  m_pageEdit->installEventFilter(this);
  // Qt emits this on Enter and also when the field loses focus, so CommitPageEdit must cope with a
  // number that has not changed. Setting the text from code does not emit it.
  connect(m_pageEdit, &QLineEdit::editingFinished, this, [this] { CommitPageEdit(); });
  ReloadTexts();
  SetCountText();
  m_pageEdit->setText(QStringLiteral("1"));
}

CDlgFileList::~CDlgFileList() {
  ClearDocMsgs();
  // Deleted while the tree still exists, since the editor's end handler calls into m_tree. Qt
  // takes a deleted widget out of its parent's child list, so the base destructor does not delete
  // it again.
  delete m_editor;
}

BOOL CDlgFileList::OnInitDialog() {
  CDlgCommon::OnInitDialog();
  Layout();
  m_editor->Create(this);
  m_editor->hide();
  return TRUE;
}

void CDlgFileList::Layout() {
  resize(S(780), S(647));
  m_title->setGeometry(S(16), S(5), S(220), S(20));
  m_close->MoveWindow(S(754), S(7), S(16), S(16));
  // The tree gives up 14 units of width to a shown scroll bar. isHidden is the right test here
  // because it looks at the bar's own state; isVisible would be false for as long as the dialog
  // itself is not shown.
  m_tree->setGeometry(S(2), S(30), m_scrollBar->isHidden() ? S(328) : S(314), S(520));
  m_newFolder->setGeometry(S(30), S(587), S(80), S(25));
  SetBatchText();
  m_hint->setGeometry(S(280), S(580), S(250), S(34));
  m_upload->MoveWindow(S(540), S(580), S(90), S(34));
  m_present->MoveWindow(S(660), S(580), S(90), S(34));
  m_preview->setGeometry(S(350), S(68), S(410), S(389));
  m_prev->setGeometry(S(503), S(491), S(14), S(15));
  m_next->setGeometry(S(601), S(491), S(14), S(15));
  m_pageEdit->setGeometry(S(516), S(489), S(39), S(20));
  m_count->setGeometry(S(555), S(488), S(41), S(20));
  // The bottom strip, at scale 1 and 780 wide: the progress text runs from 45 to 700 and the
  // cancel button from 710 to 780.
  const int W = width(), H = height();
  m_progress->setGeometry(S(45), H - S(20), W - S(125), S(20));
  m_cancelUpload->setGeometry(W - S(70), H - S(20), S(70), S(20));
}

void CDlgFileList::OnEraseBkgnd(QPainter& p) {
  p.fillRect(rect(), g_clrDlgBody);
  p.fillRect(QRect(0, 0, width(), S(30)), QColor(GetRValue(g_SkinStyle.clrTitleBand), GetGValue(g_SkinStyle.clrTitleBand),
                                                  GetBValue(g_SkinStyle.clrTitleBand)));
  // The strip is painted only while m_bProgress is set, which is why ShowProgress and
  // HideUploadState both repaint this area after changing the flag.
  if (m_bProgress) p.fillRect(QRect(0, height() - S(20), width(), S(20)), QColor(254, 239, 172));
  const QColor line(229, 229, 229);
  p.setPen(QPen(line, 0.5));
  p.drawLine(QPointF(S(333), S(30)), QPointF(S(333), S(30) + S(520)));
  p.setPen(QPen(line, 1));
  p.drawLine(0, S(551), width(), S(551));
  p.drawRect(QRect(QPoint(S(349), S(67)), QPoint(S(761), S(458))));
  // The mark between the new-folder and batch buttons, which only an
  // administrator has: without them it would stand alone.
  if (m_newFolder->isVisibleTo(this) && m_batch->isVisibleTo(this)) {
    p.setPen(QPen(line, 2));
    p.drawLine(S(110) + 5, S(590), S(110) + 5, S(610));
  }
  if (const QImage* img = g_ConfigManger.LoadPNG(428))
    p.drawImage(QRect(S(487), S(478), S(145), S(40)), *img);
  p.setPen(QPen(g_clrDlgBorder, 0.5));
  p.drawRect(QRectF(0, 0, width() - 0.5, height() - 0.5));
}

void CDlgFileList::mousePressEvent(QMouseEvent* e) {
  // Dragged by its caption only.
  if (e->position().y() < 30) CDlgCommon::mousePressEvent(e);
}

void CDlgFileList::ReloadTexts() {
  m_title->SetWindowText(GetLangText(2866));
  m_newFolder->SetWindowText(GetLangText(m_bBatch ? 2026 : 2869));
  SetBatchText();
  m_upload->SetText(GetLangText(898));
  m_present->SetText(GetLangText(901));
  m_hint->SetWindowText(GetLangText(2872));
  m_cancelUpload->SetWindowText(GetLangText(3124));
  m_tree->update();
}

// The batch button is as wide as its caption needs (the English ones are
// longer than the room the Chinese ones take), up to the hint beside it.
void CDlgFileList::SetBatchText() {
  const QString text = GetLangText(m_bBatch ? 3523 : 3520);
  m_batch->SetText(text);
  const int left = S(110) + 20;
  const int need = QFontMetrics(g_fontDefault).horizontalAdvance(text) + S(10);
  // At scale 1 the button starts at 130 and may be 60 to 145 wide: a caption of 40 needs 50 and
  // gets 60, one of 200 needs 210 and is held at 145, which ends at 275, just short of the hint at
  // 280.
  m_batch->MoveWindow(left, S(587), std::clamp(need, S(60), S(275) - left), S(25));
}

void CDlgFileList::SetCountText() {
  m_count->SetWindowText(CountText(m_nPreviewCount));
}

// --- interface of the controller and the main window ------------------------

void CDlgFileList::SetFileListApi(void* api, int) {
  // The pointer loses its type on the way in, so the caller must have passed exactly an
  // IJVDocFileList pointer. The tree receives the interface before it is registered as its
  // handler, so it already holds it when the first callback comes. With null the tree is told, and
  // no handler is set.
  auto* files = static_cast<IJVDocFileList*>(api);
  m_tree->SetFileListApi(files);
  if (files != nullptr) files->SetHandler(m_tree);
}
void CDlgFileList::SetResultHandler(IFileListMsgResult* handler) {
  m_tree->SetResultHandler(handler);
}
void CDlgFileList::SetMyAccountID(int accountId) {
  m_tree->SetMyAccountID(accountId);
}
void CDlgFileList::UploadDocument(const QString& path, bool serverConvert, bool share) {
  m_tree->UploadDocument(path, serverConvert, share);
}
void CDlgFileList::UploadLocalConvert(const QString& path, bool share) {
  m_tree->UploadLocalConvert(path, share);
}

void CDlgFileList::UpdateLeaderState(bool presenter, bool) {
  m_present->Enable(presenter ? TRUE : FALSE);
  // Losing the presenter role also ends an upload that has a box attached: the transfer is
  // cancelled and the box hidden.
  if (presenter) return;
  if (m_pLocalUp) {
    if (XDocManager* m = DocManager()) m->CancelUpload();
    m_pLocalUp->hide();
  }
}

void CDlgFileList::UpdateManageRight() {
  const bool admin = IsAdminOrAlone();
  // Batch mode is left before its buttons disappear, since without them the user could not switch
  // it off. The repaint at the end lets OnEraseBkgnd add or drop the mark between the two buttons.
  if (!admin) SetBatchDelete(false);
  m_newFolder->setVisible(admin);
  m_batch->setVisible(admin);
  update();
}

void CDlgFileList::ShowDlg() {
  if (!IsCreated()) Create(parentWidget());
  // The tree is loaded here once, on the first show; later shows keep what it holds. The same flag
  // answers NeverShown.
  if (m_bFirstShow) {
    m_bFirstShow = false;
    m_tree->Refresh();
  }
  // The role may have been taken before the window was first made: its
  // management buttons follow the role as it stands.
  UpdateManageRight();
  if (parentWidget() != nullptr) {
    const QRect pr = parentWidget()->window()->geometry();
    move(pr.center() - QPoint(width() / 2, height() / 2));
  }
  show();
  raise();
}

void CDlgFileList::HideDlg() {
  hide();
}

void CDlgFileList::AddReadyDocId(const BYTE* docId32) {
  if (docId32 == nullptr) return;
  const DocId id = kzdoc::FromWide32(docId32);
  // The ready list shares its lock with the notice queue. An id that is already listed is not
  // added twice, so repeated reports do not make the list grow.
  std::lock_guard lock(m_lock);
  if (std::find(m_ready.begin(), m_ready.end(), id) == m_ready.end()) m_ready.push_back(id);
}

bool CDlgFileList::IsDocReady(const DocId& id) {
  std::lock_guard lock(m_lock);
  return std::find(m_ready.begin(), m_ready.end(), id) != m_ready.end();
}

void CDlgFileList::SetDeleteButtonActive(bool active) {
  // In batch mode the new-folder button serves as the delete button. Only its colour changes here;
  // it still takes clicks, and OnCommand still passes them to DeleteMarked.
  m_newFolder->SetNormalTextColor(active ? RGB(0, 0, 0) : RGB(211, 211, 211));
  m_newFolder->Redraw();
}

void CDlgFileList::HideAfterOpen() {
  if (isVisible()) hide();
  ReleasePreview();
}

void CDlgFileList::ReleasePreview() {
  // Drops only the picture; page, count and path stay. PreviewGone is the full reset.
  m_preview->FreeImage();
  m_preview->update();
}

void CDlgFileList::PreviewGone() {
  // The poll is stopped first, so that no tick looks for the path cleared below. The preview then
  // stands at page 1 of 1.
  m_t100.stop();
  m_nPoll = 0;
  ReleasePreview();
  m_strPreviewPath.clear();
  m_nPreviewPage = m_nPreviewCount = 1;
  SetCountText();
  m_pageEdit->setText(QStringLiteral("1"));
}

QString CDlgFileList::PreviewCountText() const {
  return m_count->text();
}

void CDlgFileList::SetBatchDelete(bool on) {
  m_bBatch = on;
  m_tree->SetCheckMode(on);
  // Marks are dropped on entering and on leaving, so no old selection can reach a later delete.
  // That is also why the delete caption starts out grey.
  m_tree->ClearMarks();
  SetBatchText();
  m_newFolder->SetWindowText(GetLangText(on ? 2026 : 2869));
  m_newFolder->SetNormalTextColor(on ? RGB(211, 211, 211) : RGB(0, 0, 0));
  m_newFolder->Redraw();
}

void CDlgFileList::OnCommand(int id) {
  const bool admin = IsAdminOrAlone();
  switch (id) {
    case 1036:
      // Closing leaves batch mode, so the window comes back in its normal state.
      if (m_bBatch) SetBatchDelete(false);
      ReleasePreview();
      hide();
      break;
    case 1288:
      if (!m_bBatch && DocHost().uploadDocument) DocHost().uploadDocument();
      break;
    case 1287:
      // The right is tested again at the click and does not rest on the button being hidden.
      if (!admin) break;
      if (!m_bBatch) {
        m_tree->CreateFolder();
        m_newFolder->Redraw();
      } else {
        // Batch mode ends only when the tree runs this callback; until then the marks and check
        // boxes stay. The window may be gone by that time, hence the guarded pointer.
        QPointer<CDlgFileList> self(this);
        m_tree->DeleteMarked([self] {
          if (self) self->SetBatchDelete(false);
        });
      }
      break;
    case 1238:
      // OpenSelectedDoc stands last because it acts: it runs only outside batch mode and with the
      // leader's right, and the window hides only if it reports success.
      if (!m_bBatch && IsLeaderOrAlone() && m_tree->OpenSelectedDoc()) {
        hide();
        ReleasePreview();
      }
      break;
    case 1395:
      if (admin) SetBatchDelete(!m_bBatch);
      break;
    case 1290:
    case 1291: {
      if (m_bBatch || m_tree->PreviewItem() == nullptr) break;
      const int page = m_nPreviewPage + (id == 1290 ? -1 : 1);
      // Stepping past either end does nothing: on page 1 of 5, the previous button gives 0 and is
      // ignored.
      if (page < 1 || page > m_nPreviewCount) break;
      ShowPreviewPage(page, m_nPreviewCount, true);
      m_pageEdit->setText(QString::number(m_nPreviewPage));
      break;
    }
    case 1390:
      m_tree->ConfirmCancelUpload();
      break;
    default:
      break;
  }
}

void CDlgFileList::CommitPageEdit() {
  bool ok = false;
  const int page = m_pageEdit->text().toInt(&ok);
  // With page 2 of 5 shown, "2" changes nothing, "4" opens page 4, and "9" or "abc" puts "2" back
  // in the field.
  if (ok && page == m_nPreviewPage) return;
  if (!ok || page < 1 || page > m_nPreviewCount) {
    m_pageEdit->setText(QString::number(m_nPreviewPage));
    return;
  }
  ShowPreviewPage(page, m_nPreviewCount, true);
}

// --- preview -------------------------------------------------------------------

void CDlgFileList::ShowPreviewPage(int page, int count, bool force) {
  m_t100.stop();
  m_nPoll = 0;
  bool changed = false;
  // A count of 0 means unknown and leaves the present one. The count is taken before the page
  // because the page is checked against it: from page 1 of 1, a call with page 3 and count 5 is
  // accepted only since the count is already 5.
  if (count != 0 && count != m_nPreviewCount) {
    m_nPreviewCount = count;
    SetCountText();
    changed = true;
  }
  if (page != m_nPreviewPage && page > 0 && page <= m_nPreviewCount) {
    m_nPreviewPage = page;
    m_pageEdit->setText(QString::number(page));
    changed = true;
  }
  if (!changed && !force) return;
  // The path is asked for by an index from 0, while FetchPreviewPage takes the page number from 1.
  const QString path = m_tree->GetPreviewImagePath(m_nPreviewPage - 1);
  if (path.isEmpty()) return;
  // Until this page's image is there the pane stays empty: the last one shown
  // (another document's, with another count) does not stand for it.
  if (path != m_strPreviewPath) ReleasePreview();
  m_strPreviewPath = path;
  PollPreview();
}

void CDlgFileList::PollPreview() {
  // A QBasicTimer repeats, so it is stopped on each tick and started again only when another try
  // is due.
  m_t100.stop();
  if (!QFileInfo::exists(m_strPreviewPath)) {
    // The document's preview is requested once, on the first miss; the page itself is requested
    // again on each miss.
    if (m_nPoll == 0) m_tree->PreviewDoc();
    m_tree->FetchPreviewPage(m_nPreviewPage);
    // At most 20 retries after the first try, 200 ms apart.
    if (++m_nPoll < 21) m_t100.start(200, this);
    return;
  }
  // Zeroed on success, so a later poll starts with the full number of tries.
  m_nPoll = 0;
  ShowPreviewImage(m_strPreviewPath);
}

void CDlgFileList::ShowPreviewImage(const QString& path) {
  m_preview->FreeImage();
  m_preview->SetImageFile(path, path, false, 0);
  m_preview->update();
}

// --- notifications ---------------------------------------------------------------

void CDlgFileList::PushDocMsg(std::shared_ptr<ST_DOC_MSG> msg, bool toFront) {
  if (!msg) return;
  {
    std::lock_guard lock(m_lock);
    if (toFront) m_queue.push_front(std::move(msg));
    else m_queue.push_back(std::move(msg));
  }
  // One notice a tick while any wait; the timer stops once the queue is empty.
  auto wake = [this] {
    // A running timer is left alone: starting it again would restart its interval, and notices
    // arriving every 50 ms would keep putting the tick off.
    if (!m_t111.isActive()) m_t111.start(111, this);
  };
  if (QThread::currentThread() == thread())
    wake();
  else
    QMetaObject::invokeMethod(this, wake, Qt::QueuedConnection);
}

bool CDlgFileList::PopDocMsg(std::shared_ptr<ST_DOC_MSG>& out) {
  std::lock_guard lock(m_lock);
  if (m_queue.empty()) return false;
  out = std::move(m_queue.front());
  m_queue.pop_front();
  return true;
}

void CDlgFileList::ClearDocMsgs() {
  std::lock_guard lock(m_lock);
  m_queue.clear();
}

std::size_t CDlgFileList::QueuedCount() {
  std::lock_guard lock(m_lock);
  return m_queue.size();
}

bool CDlgFileList::DrainOne() {
  std::shared_ptr<ST_DOC_MSG> m;
  if (!PopDocMsg(m)) return false;
  // The notice is handled after PopDocMsg has released the lock. Code 2 takes m_lock itself, and a
  // std::mutex locked twice by one thread would hang.
  HandleDocMsg(*m);
  return true;
}

// The progress line: the document's shortened name, then the notice.
void CDlgFileList::SetProgressLine(const QString& text) {
  // Both values go in with one arg call, so a file name that contains "%2" is not taken for a
  // placeholder.
  m_progress->SetWindowText(QStringLiteral("%1:  %2").arg(TruncateString(m_strUploadName, 18), text));
}

QString CDlgFileList::ProgressText() const {
  return m_progress->text();
}

void CDlgFileList::ShowProgress(const QString& text) {
  m_bProgress = true;
  m_progress->show();
  m_cancelUpload->show();
  SetProgressLine(text);
  update(QRect(0, height() - S(20), width(), S(20)));
}

void CDlgFileList::ResetUploadState() {
  // Clears the notices queued so far as well, so that old progress does not bring the line back on
  // the next tick.
  ClearDocMsgs();
  HideUploadState();
}

void CDlgFileList::HideUploadState() {
  m_bProgress = false;
  m_progress->hide();
  m_cancelUpload->hide();
  update(QRect(0, height() - S(20), width(), S(20)));
  // Only in mode 1 does the upload box follow the progress line.
  if (m_nUploadMode == 1 && m_pLocalUp) {
    LOG_DEBUG("[%s:%d] <%s>", "DlgFileList", __LINE__, "隐藏对话框");
    m_pLocalUp->ShowCancelButton(false);
    m_pLocalUp->hide();
  }
}

void CDlgFileList::HandleDocMsg(const ST_DOC_MSG& m) {
  switch (m.code) {
    case 0:
      ShowProgress(m.msg);
      break;
    case 1:
      // Changes the text without showing the line, so a late notice of this kind does not reopen a
      // line already hidden.
      SetProgressLine(m.msg);
      break;
    case 2:
      LOG_DEBUG("[%s:%d] <%s>", "DlgFileList", __LINE__, "文档上传结束");
      // Late progress of the finished upload goes; the conversion's notices,
      // which may already be queued behind it, stay.
      {
        std::lock_guard lock(m_lock);
        // The entries can be read without a null check because PushDocMsg refuses null notices.
        std::erase_if(m_queue, [](const auto& q) { return q->code == 0 || q->code == 1; });
      }
      HideUploadState();
      break;
    case 3:
      LOG_DEBUG("[%s:%d] <%s>", "DlgFileList", __LINE__, "取消上传文档");
      if (m.msgStat == 1) {
        m_tree->ConfirmCancelUpload();
      } else {
        m_cancelUpload->show();
        SetProgressLine(m.msg);
        if (m_nUploadMode == 1 && m_pLocalUp) m_pLocalUp->ShowCancelButton(true);
      }
      break;
    case 4:
      if (g_bAccountUser && m_nUploadMode == 0) {
        // Local conversion failed: the same file once more, converted by the server.
        m_nServerRetry = 1;
        // Both flags are set before the host is called. If the host does not start the second
        // attempt, the progress line, the queue and the tree's upload item are cleared here.
        m_bFromList = 1;
        const bool started = DocHost().shareLocalDoc && DocHost().shareLocalDoc(m_strLocalPath, 0, 1, 1);
        if (!started) {
          ResetUploadState();
          m_tree->EndUploadItem();
        }
      } else {
        // The component's detail goes to the log; the user reads our text.
        LOG_DEBUG("[%s:%d] <本地转换失败 %d>", "DlgFileList", __LINE__, m.msgStat);
        ResetUploadState();
        AskText(1, 3310, 0, this);
      }
      break;
    case 5:
    case 9:
      LOG_DEBUG("[%s:%d] <%s>", "DlgFileList", __LINE__, "没有处理这个消息");
      break;
    case 6:
      break;
    case 7: {
      // A refused upload ends the upload's progress line and box; a refused
      // disk command (stat 2) leaves a running upload alone.
      if (m.msgStat != 2) HideUploadState();
      AskRequest r;
      r.title = GetLangText(1);
      r.text = m.msg;
      // Over the meeting window when the list has gone (a document opened
      // from it hides it before the server answers).
      Ask(r, isVisible() || parentWidget() == nullptr ? this : parentWidget()->window());
      break;
    }
    case 8:
      switch (m.msgStat) {
        case 6:
          // After a retry on the server the general failure text is shown; without one, a
          // different text is.
          if (m_nServerRetry) AskText(1, 3310, 10, nullptr);
          else AskText(1, 3361, 17, nullptr);
          break;
        case 4:
          LOG_DEBUG("[%s:%d] <%s>", "DlgFileList", __LINE__, "服务器转化完成");
          ResetUploadState();
          // While the host is minimised, a timer waits for it to come back and then hides the box;
          // see timerEvent.
          if (DocHost().minimized && DocHost().minimized()) m_t113.start(5, this);
          if (m_nUploadMode == 1) {
            LOG_DEBUG("[%s:%d] <%s>", "DlgFileList", __LINE__, "服务器转化完成，提示是否分享文档");
            if (!isVisible()) ShowDlg();
            // The list is shown first, and the timer then asks again every 150 ms until
            // ShareQuestionTick can put its question.
            m_t112.start(150, this);
          }
          break;
        case 8:
        case 9:
          // A failed conversion is told, not only logged.
          LOG_DEBUG("[%s:%d] <%s>", "DlgFileList", __LINE__, "出现错误或者没有文档");
          ResetUploadState();
          AskText(1, 3310, 0, this);
          break;
        default:
          // States with their own case never get here, so 5 or 7 counts as a failure, while 1, 2
          // or 3 is progress.
          if (m.msgStat > 4) {
            AskText(1, 3310, 3, nullptr);
            break;
          }
          // Conversion text replaces the whole line, without the file name in front. The box is
          // opened only along with the line, and not if the user has hidden it; its text is
          // updated either way.
          if (m_bProgress) m_progress->SetWindowText(m.msg);
          else {
            ShowProgress(m.msg);
            if (m_nUploadMode == 1 && m_pLocalUp && !m_pLocalUp->IsHiddenByUser()) {
              m_pLocalUp->ShowCancelButton(true);
              m_pLocalUp->ShowDlg();
            }
          }
          if (m_nUploadMode == 1 && m_pLocalUp) m_pLocalUp->SetInfoText(m.msg);
          break;
      }
      break;
    case 10:
      // Asked once per upload: ClearUploadFlags allows it again, and SetWaitingServer suppresses
      // it.
      if (!m_bAskedOnce) AskCode10();
      break;
    default:
      LOG_WARN("[%s:%d] <%s>", "DlgFileList", __LINE__, "未知的通知类型");
      break;
  }
}

void CDlgFileList::AskCode10() {
  // Set before the question opens, so a second notice handled while it is still open does not put
  // another on top.
  m_bAskedOnce = true;
  const bool boxWasVisible = m_pLocalUp && m_pLocalUp->isVisible();
  if (boxWasVisible) m_pLocalUp->hide();
  AskRequest r;
  r.title = GetLangText(3079);
  r.text = GetLangText(3295);
  r.type = 14;
  r.countdown = 10;
  QPointer<CDlgFileList> self(this);
  Ask(r, this, [self, boxWasVisible](int answer) {
    if (!self) return;
    // IDCANCEL means the upload goes on, and the box returns only if it was visible before. Other
    // answers lead to the tree's cancel confirmation.
    if (answer != IDCANCEL) self->m_tree->ConfirmCancelUpload();
    else if (boxWasVisible && self->m_pLocalUp) self->m_pLocalUp->ShowDlg();
  });
}

bool CDlgFileList::ShareQuestionTick() {
  // Returning here leaves the timer running, so the question waits until the user leads and no
  // share is pending.
  if (!IsLeaderOrAlone() || PendingShareFlag()) return false;
  // Stopped before asking; otherwise the next tick would ask again while the question is open.
  m_t112.stop();
  AskRequest r;
  r.title = GetLangText(3079);
  r.text = GetLangText(3367);
  r.type = 1;
  r.okText = GetLangText(3370);
  r.cancelText = GetLangText(7);
  QPointer<CDlgFileList> self(this);
  Ask(r, window(), [self](int answer) {
    // The pending share is read when the answer comes, not when the question was put.
    if (self && answer != IDCANCEL) self->m_tree->OpenDoc(&PendingShare());
  });
  return true;
}

void CDlgFileList::timerEvent(QTimerEvent* e) {
  const int id = e->timerId();
  if (id == m_t111.timerId()) {
    // The timer stops on the tick that finds the queue empty, so three notices take four ticks. A
    // notice pushed by another thread just before the stop is not stranded: its posted wake-up
    // runs on this thread afterwards and starts the timer again.
    if (!DrainOne()) m_t111.stop();
  } else if (id == m_t100.timerId()) {
    PollPreview();
  } else if (id == m_t112.timerId()) {
    ShareQuestionTick();
  } else if (id == m_t113.timerId()) {
    if (!(DocHost().minimized && DocHost().minimized()) && m_pLocalUp && m_pLocalUp->isVisible()) {
      m_pLocalUp->hide();
      m_t113.stop();
    }
  } else {
    CDlgCommon::timerEvent(e);
  }
}
