/*
 * Tables describe the buttons of both windows and drive their creation, layout and drawing. A
 * click in the column sets the current tool and calls UpdateStylePopup, which places the pop-up
 * and hands it the tool. For tools with a style, and for dragging, the pop-up sends the command
 * and reports back through SelectTool, which only changes check marks and so ends the round. The
 * laser pointer, the eraser and the zoom buttons send from the column itself. Buttons are
 * repainted by setting m_bChanged and then calling Redraw.
 */
#include "docs/DlgToolBox.h"

#include <QGuiApplication>
#include <QPainter>

#include "Common/AppInfo.h"
#include "Common/ConfigManger.h"
#include "Common/SkinStyle.h"
#include "docs/DocHost.h"
#include "docs/XDocManager.h"
#include "ui/UiHost.h"
#include "ui/UiMessages.h"

using namespace kzdocs;

namespace {

constexpr UINT TIMER_TOOLBOX_FADE = 108;

// One row per button, with positions before scaling. The tool number is also the command sent to
// the document manager and the index into the pop-up's style table.
struct ToolButton {
  int id;
  int tool;  // -1: a zoom button
  int y;
  UINT normal, active, disabled;
  const char* caption;
};
constexpr ToolButton kTools[] = {
    {1252, 0, 21, 354, 352, 356, "激光笔"},   {1253, 1, 59, 382, 380, 384, "铅笔"},
    {1254, 2, 100, 316, 314, 318, "箭头"},    {1255, 3, 140, 388, 386, 390, "矩形"},
    {1256, 4, 178, 408, 406, 410, "字体"},    {1257, 5, 218, 330, 328, 332, "橡皮擦"},
    {1259, -1, 263, 368, 370, 372, "缩小"},   {1260, -1, 301, 322, 324, 326, "最佳"},
    {1258, -1, 339, 362, 364, 366, "放大"},   {1261, 8, 377, 1230, 1226, 1228, "拖动"},
};
// The buttons of which one at a time is checked: every row above with a tool number. A tool added
// to the table needs its id here too, or its check mark would survive the choice of another tool.
constexpr int kDrawIds[] = {1252, 1253, 1254, 1255, 1256, 1257, 1261};

int ToolOf(int id) {
  for (const auto& t : kTools)
    if (t.id == id) return t.tool;
  return -1;
}
// Gives 0 when no button has that tool, which SelectTool takes as "check nothing".
int IdOfTool(int tool) {
  for (const auto& t : kTools)
    if (t.tool == tool) return t.id;
  return 0;
}

// Sizes exist twice, once for the text tool and once for the others, while the colours are shared;
// the font flag therefore matters for size rows only.
struct StyleButton {
  int id;
  int size;    // -1 for colours
  int colour;  // -1 for sizes
  bool font;   // shown for the text tool
  int w, h, top;
  UINT checked, unchecked;
};
constexpr StyleButton kStyles[] = {
    {1251, 0, -1, true, 11, 13, 13, 830, 828},   {1285, 1, -1, true, 11, 13, 34, 834, 832},
    {1252, 2, -1, true, 11, 13, 61, 810, 808},   {1259, 0, -1, false, 14, 14, 12, 780, 778},
    {1286, 1, -1, false, 14, 14, 33, 784, 782},  {1260, 2, -1, false, 14, 14, 60, 776, 774},
    {1253, -1, 0, false, 20, 20, 90, 838, 836},  {1254, -1, 1, false, 20, 20, 116, 814, 812},
    {1255, -1, 2, false, 20, 20, 142, 826, 824}, {1256, -1, 3, false, 20, 20, 168, 820, 818},
    {1257, -1, 4, false, 20, 20, 194, 823, 822}, {1258, -1, 5, false, 20, 20, 220, 842, 840},
};

}  // namespace

// ---------- CDlgToolText ----------
CDlgToolText::CDlgToolText(QWidget* parent) : CKZDialogEx(parent) {
  for (const auto& s : kStyles) {
    auto* b = new CButtonCheck(this, s.id);
    b->setText(QString());
    m_btn[s.id] = b;
    connect(b, &QAbstractButton::clicked, this, [this, id = s.id] { OnCommand(id); });
  }
}

BOOL CDlgToolText::OnInitDialog() {
  SetAutoHide(true);
  m_nBkSampleOffset = 20;
  for (const auto& s : kStyles) m_img[s.id] = {g_ConfigManger.LoadPNG(s.checked), g_ConfigManger.LoadPNG(s.unchecked)};
  SetBkImage(806, true);
  CKZDialogEx::OnInitDialog();
  resize(ScalePx(45), ScalePx(253));
  LayoutChildren();
  Redraw(true);
  return TRUE;
}

void CDlgToolText::LayoutChildren() {
  const int margin = ScalePx(9);
  const int inner = width() - margin;
  for (const auto& s : kStyles) {
    const int w = ScalePx(s.w), h = ScalePx(s.h);
    // Centred in the part right of the margin. At scale 1 and width 45, a 20 wide colour button
    // starts at 9 + (36 - 20) / 2 = 17.
    m_btn[s.id]->setGeometry(margin + (inner - w) / 2, ScalePx(s.top), w, h);
  }
}

void CDlgToolText::DrawChildren(bool bAll) {
  for (const auto& s : kStyles) {
    CButtonCheck* b = m_btn[s.id];
    // The two size sets overlap, so the hidden one must not be painted. Colours are painted
    // regardless, since isVisible() is also false for children of a window that is still hidden.
    if (!b->isVisible() && s.size >= 0) continue;
    if (!bAll && !b->m_bChanged) continue;
    const auto& img = m_img[s.id];
    DrawChildImage(b, b->GetCheck() ? img.first : img.second, &b->m_bChanged, bAll);
  }
}

// Checks the size in both sets, shown or not, so either one is right when it appears: size 1
// checks 1285 and 1286.
void CDlgToolText::CheckSizes() {
  const int size = m_styles[m_nTool].size;
  for (const auto& s : kStyles) {
    if (s.size < 0) continue;
    m_btn[s.id]->SetCheck(s.size == size ? 1 : 0);
    m_btn[s.id]->m_bChanged = 1;
  }
}
void CDlgToolText::CheckColour() {
  const int colour = m_styles[m_nTool].colour;
  for (const auto& s : kStyles) {
    if (s.colour < 0) continue;
    m_btn[s.id]->SetCheck(s.colour == colour ? 1 : 0);
    m_btn[s.id]->m_bChanged = 1;
  }
}

void CDlgToolText::SetTool(int tool, bool notify) {
  // The same tool is handled again only when it must be sent, as when a user clicks the current
  // tool a second time.
  if (tool != m_nTool || notify) {
    if (tool >= 1 && tool <= 5) {
      m_nTool = tool;
      for (const auto& s : kStyles) {
        if (s.size < 0) continue;
        // For text (4) the rows with the font flag are shown; for any other tool here, the rows
        // without it.
        m_btn[s.id]->ShowWindow(s.font == (tool == 4) ? SW_SHOW : SW_HIDE);
        m_btn[s.id]->m_bChanged = 1;
      }
      CheckSizes();
      CheckColour();
      Redraw(true);
      if (notify) SendStyle();
    } else if (tool == 8) {
      // Dragging has no buttons to update, but its entry in the style table is still read when the
      // command is sent.
      m_nTool = 8;
      if (notify) SendStyle();
    }
  }
}

void CDlgToolText::OnCommand(int id) {
  for (const auto& s : kStyles) {
    if (s.id != id) continue;
    if (s.size >= 0) {
      // Only the current tool's entry changes; the other tools keep their own size and colour.
      m_styles[m_nTool].size = static_cast<BYTE>(s.size);
      CheckSizes();
    } else {
      m_styles[m_nTool].colour = static_cast<BYTE>(s.colour);
      CheckColour();
    }
    Redraw(false);
    SendStyle();
    return;
  }
}

// The command goes out only with a controller, but the column is brought into line either way.
void CDlgToolText::SendStyle() {
  if (HasController())
    if (XDocManager* m = DocManager())
      m->SendToolCmd(static_cast<WORD>(m_nTool), m_styles[m_nTool].size, m_styles[m_nTool].colour);
  if (DocHost().toolBox)
    if (CDlgToolBox* box = DocHost().toolBox()) box->SelectTool(m_nTool);
}

// ---------- CDlgToolBox ----------
CDlgToolBox::CDlgToolBox(QWidget* parent) : CKZDialogEx(parent) {
  m_close = new CButtonCheck(this, 1251);
  for (const auto& t : kTools) {
    auto* b = new CButtonCheck(this, t.id);
    b->setToolTip(QString::fromUtf8(t.caption));
    m_btn[t.id] = b;
    connect(b, &QAbstractButton::clicked, this, [this, id = t.id] { OnCommand(id); });
  }
  OnMessage(WM_BUTTONCHECK_HOVER, [this](WPARAM w, LPARAM) -> LRESULT {
    OnHover(static_cast<int>(w));
    return 0;
  });
  m_pText = new CDlgToolText(this);
}

CDlgToolBox::~CDlgToolBox() {
  delete m_pText;
}

BOOL CDlgToolBox::OnInitDialog() {
  m_close->hide();
  for (const auto& t : kTools)
    m_img[t.id] = {g_ConfigManger.LoadScaledPNG(t.normal), g_ConfigManger.LoadScaledPNG(t.active),
                   g_ConfigManger.LoadScaledPNG(t.disabled)};
  SetBkImage(794, true);
  CKZDialogEx::OnInitDialog();
  for (auto& [id, b] : m_btn) b->SetHoverReport(1);
  // Matches the initial m_nTool of 8, so dragging is the tool in force before the first click.
  m_btn[1261]->SetCheck(1);
  m_pText->Create(this);
  m_pText->hide();
  m_nAlpha = 30;
  resize(ScalePx(45), ScalePx(253));
  LayoutChildren();
  Redraw(true);
  return TRUE;
}

void CDlgToolBox::LayoutChildren() {
  const int icon = ScalePx(16);
  for (const auto& t : kTools) m_btn[t.id]->setGeometry((width() - icon) / 2, ScalePx(t.y), icon, icon);
  m_close->setGeometry(ScalePx(33), ScalePx(2), ScalePx(12), ScalePx(12));
}

void CDlgToolBox::DrawChildren(bool bAll) {
  for (const auto& t : kTools) {
    CButtonCheck* b = m_btn[t.id];
    if (!bAll && !b->m_bChanged) continue;
    const Images& img = m_img[t.id];
    const QImage* pick = img.normal;
    // Disabled wins over everything. Hovering lights a tool directly, while a zoom button lights
    // by its check alone, because OnHover flips that check.
    if (!b->isEnabled()) pick = img.disabled;
    else if (t.tool >= 0 ? (b->GetCheck() || b->IsHover()) : b->GetCheck()) pick = img.active;
    DrawChildImage(b, pick, &b->m_bChanged, bAll);
  }
}

void CDlgToolBox::UncheckTools() {
  for (int id : kDrawIds) {
    m_btn[id]->SetCheck(0);
    m_btn[id]->m_bChanged = 1;
  }
}

// With reset, as after a click, the check marks are cleared and the choice is sent; without it, as
// on hovering, the pop-up only follows the pointer.
void CDlgToolBox::UpdateStylePopup(bool reset) {
  if (reset) UncheckTools();
  const qreal s = g_fExchangePW;
  if (m_nTool >= 1 && m_nTool <= 5) {
    const QRect r = geometry();
    // The pop-up stands 8 scaled pixels right of the column; the 1 is there because QRect::right()
    // is the last pixel inside. Each tool moves it 38 down: tool 1 gives 62 - 3 * 38 = -52 from
    // the column's top, tool 4 gives 62.
    m_pText->setGeometry(r.right() + 1 + static_cast<int>(8 * s), r.top() + static_cast<int>((62 - (4 - m_nTool) * 38) * s),
                         static_cast<int>(45 * s), static_cast<int>(253 * s));
  }
  if (m_nTool >= 1 && m_nTool <= 4) {
    m_pText->SetTool(m_nTool, reset);
    m_pText->ShowDlg(SW_SHOW);
    m_pText->activateWindow();
  } else if (m_nTool == 8) {
    // The pop-up stays closed for dragging, but its SetTool is still what sends the command after
    // a click.
    m_pText->SetTool(8, reset);
    if (m_pText->isVisible()) m_pText->ShowDlg(SW_HIDE);
  } else if (m_pText->isVisible()) {
    m_pText->ShowDlg(SW_HIDE);
  }
}

void CDlgToolBox::OnCommand(int id) {
  const int tool = ToolOf(id);
  XDocManager* m = DocManager();
  // These two tools have no style and UpdateStylePopup does not hand them to the pop-up, so their
  // command is sent here with zeros.
  if (id == 1252 || id == 1257) {
    m_nTool = tool;
    UpdateStylePopup(true);
    // Set after UpdateStylePopup, which has just cleared all the tool checks.
    m_btn[id]->SetCheck(1);
    m_btn[id]->m_bChanged = 1;
    Redraw(false);
    if (m) m->SendToolCmd(static_cast<WORD>(tool), 0, 0);
    return;
  }
  if (tool >= 1) {  // pencil, arrow, rectangle, text, drag: the pop-up sends the style
    m_nTool = tool;
    UpdateStylePopup(true);
    // SelectTool has checked the button already if the tool box hook is filled; this keeps the
    // mark right without the hook.
    m_btn[id]->SetCheck(1);
    m_btn[id]->m_bChanged = 1;
    Redraw(false);
    return;
  }
  const int percent = m ? m->GetZoomPercent() : 0;
  int level = m_nZoom;
  if (id == 1258) level = ZoomInLevel(m_nZoom, percent);
  else if (id == 1259) level = ZoomOutLevel(m_nZoom, percent);
  else if (id == 1260) level = 0;
  // Asking for a level already in force, such as "best" at level 0, neither redraws nor sends.
  if (level != m_nZoom) SetZoomLevel(level, true);
}

void CDlgToolBox::OnHover(int id) {
  const int tool = ToolOf(id);
  auto it = m_btn.find(id);
  if (it == m_btn.end()) return;
  // Zoom and drag buttons flip their check with each hover message and leave m_nTool alone. While
  // the manager reports that it follows the lead they do not react.
  if (tool < 0 || tool == 8) {
    XDocManager* m = DocManager();
    if (m && m->IsFollowLead()) return;
    it->second->SetCheck(it->second->GetCheck() ? 0 : 1);
    it->second->m_bChanged = 1;
    UpdateStylePopup(false);
    Redraw(false);
    return;
  }
  // Hovering makes the tool current and can open its pop-up, but neither checks the button nor
  // sends. A style picked there then sends the tool and checks it through SelectTool.
  m_nTool = tool;
  it->second->m_bChanged = 1;
  Redraw(false);
  UpdateStylePopup(false);
}

void CDlgToolBox::SetZoomLevel(int level, bool notify) {
  // Levels outside 0 to 6 are cut to the nearest end, so 9 becomes 6, and the cut level is the one
  // shown and sent.
  m_nZoom = std::clamp(level, 0, 6);
  m_btn[1260]->SetWindowText(ZoomText(m_nZoom));
  m_btn[1260]->setToolTip(ZoomText(m_nZoom));
  m_btn[1260]->m_bChanged = 1;
  Redraw(false);
  if (notify && HasController())
    if (XDocManager* m = DocManager()) m->SendToolCmd(6, static_cast<WORD>(m_nZoom), 0);
}

// Tool 0 leaves every tool button unchecked. Nothing is sent and the pop-up is not called, so
// SendStyle can call this without a loop.
void CDlgToolBox::SelectTool(int tool) {
  UncheckTools();
  m_nTool = tool;
  if (int id = IdOfTool(tool); id && tool != 0) m_btn[id]->SetCheck(1);
  Redraw(false);
}

void CDlgToolBox::EnableTools(bool enable) {
  XDocManager* m = DocManager();
  const ToolEnables e = ToolEnableRule(enable, IsLeaderOrAlone(), g_nOpenDocCount, m && m->IsFollowLead());
  for (const auto& t : kTools) {
    const bool drawing = t.tool >= 0 && t.tool <= 5;
    // Dragging (8) and zooming (-1) change the view and not the document's drawings, so they
    // follow a separate permission.
    m_btn[t.id]->EnableWindow(drawing ? e.drawing : e.view);
    m_btn[t.id]->m_bChanged = 1;
  }
  Redraw(false);
}

void CDlgToolBox::ShowDlg(int show) {
  // Drops requests to hide as well as to show while the main window is minimised.
  if (DocHost().minimized && DocHost().minimized()) return;
  CKZDialogEx::ShowDlg(show);
}

void CDlgToolBox::SetDisplayMode(int mode) {
  if (mode == m_nMode) return;
  m_nMode = mode;
  if (mode == 1) {
    SetBkImage(762, true);
  } else {
    // A fade still pending from mode 1 would dim the column again after its alpha is set to 100.
    KillTimer(TIMER_TOOLBOX_FADE);
    m_nAlpha = 100;
    SetBkImage(794, true);
  }
  Redraw(true);
}

void CDlgToolBox::SetAlpha(int alpha) {
  if (m_nAlpha == alpha) return;
  m_nAlpha = static_cast<WORD>(alpha);
  Redraw(false);
}

void CDlgToolBox::OnTimer(UINT id) {
  if (id == TIMER_TOOLBOX_FADE) {
    // The column keeps its alpha while the pop-up is open. The timer stops all the same, so the
    // next fade waits for another leave event.
    if (!m_pText->isVisible() && m_nAlpha != 18) SetAlpha(30);
    KillTimer(TIMER_TOOLBOX_FADE);
    return;
  }
  CKZDialogEx::OnTimer(id);
}

void CDlgToolBox::enterEvent(QEnterEvent* e) {
  // Stopped first, so a fade started by an earlier leave cannot dim the column under the pointer.
  KillTimer(TIMER_TOOLBOX_FADE);
  SetAlpha(100);
  CKZDialogEx::enterEvent(e);
}

void CDlgToolBox::leaveEvent(QEvent* e) {
  // In full screen the column fades once the pointer has left it.
  if (m_nMode == 1 && !geometry().contains(QCursor::pos())) SetTimer(TIMER_TOOLBOX_FADE, 100);
  CKZDialogEx::leaveEvent(e);
}

void CDlgToolBox::mousePressEvent(QMouseEvent* e) {
  SetAlpha(100);
  CKZDialogEx::mousePressEvent(e);
}

void CDlgToolBox::hideEvent(QHideEvent* e) {
  CKZDialogEx::hideEvent(e);
  // The pop-up is a window of its own and would otherwise stay on the screen without the column.
  if (m_pText->isVisible()) m_pText->ShowDlg(SW_HIDE);
}
