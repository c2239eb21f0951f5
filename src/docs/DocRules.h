// Rules of the document windows, apart from painting: page numbers, page
// edits, zoom steps, which annotation tools are usable, the pen and text
// styles, the tab strip's pool and choices, and the document window's layout.
#pragma once

#include <QRect>
#include <QString>
#include <array>
#include <list>
#include <optional>
#include <vector>

#include "platform/core/WinTypes.h"

namespace kzdocs {

// ---------- page tool (CDlgDocTool) ----------
struct PageState {
  int page = 1;
  int count = 1;
  QString countText = QStringLiteral("/ 1");

  // Count text of the page tool: "/ %d" below 1000, "/%d" from 1000 up.
  static QString CountText(int count);
  // A 0 leaves that value. Returns which changed (count, page).
  std::pair<bool, bool> SetPageInfo(int newCount, int newPage);
  bool SetPage(int n);  // false when unchanged
  // The page to send for a turn (dir 0 previous, 1 next), if any.
  std::optional<int> Turn(int dir) const;
  enum class Edit { Nothing, Go, Refill };
  // What an entered page does: go there, refill the edit, or nothing.
  Edit GoTo(int n) const;
};

// The page bar's edit (CDlgDocControl) losing the focus.
enum class BarEdit { Refill, Go };
BarEdit CheckBarEdit(const QString& text, int page, int count, bool presenter, int* target);
// _wtoi: leading blanks, sign, digits; anything else ends the number.
int ParseInt(const QString& text);

// ---------- tool column (CDlgToolBox) ----------
int ZoomInLevel(int level, int percent);
int ZoomOutLevel(int level, int percent);
QString ZoomText(int level);  // "最佳", "25%" .. "150%"

struct ToolEnables {
  bool drawing = false;  // laser, pencil, arrow, rectangle, text, eraser
  bool view = false;     // zoom in, zoom out, best fit, drag
};
ToolEnables ToolEnableRule(bool wish, bool presenter, int openDocs, bool follows);

// ---------- style pop-up (CDlgToolText) ----------
struct ToolStyle {
  BYTE size = 1;
  BYTE colour = 1;
};
class StyleTable {
 public:
  ToolStyle& operator[](int tool) { return m_styles[static_cast<std::size_t>(std::clamp(tool, 0, 8))]; }
  const ToolStyle& operator[](int tool) const {
    return m_styles[static_cast<std::size_t>(std::clamp(tool, 0, 8))];
  }

 private:
  std::array<ToolStyle, 9> m_styles{};
};

// ---------- tabs (CDlgDocPageTab) ----------
// The win modes a tab activation depends on.
bool TabMayActivate(int winMode, DWORD viewId);

struct TabSlot {
  DWORD id = static_cast<DWORD>(-1);
  QString caption;
  bool free() const { return id == static_cast<DWORD>(-1); }
};

class TabModel {
 public:
  explicit TabModel(int poolSize) : m_pool(static_cast<std::size_t>(std::max(poolSize, 0))) {}
  // Adds a view; false when it has a tab or the pool is used up. becameActive
  // tells whether the win-mode rule made it active.
  enum class Add { Added, Exists, Full };
  // keepShown: a participant who does not follow the presenter keeps the
  // document he looks at marked; a new view is marked only when none is.
  Add AddItem(const QString& caption, DWORD id, int winMode, bool hasController, bool* becameActive,
              bool keepShown = false);
  // Removes a view; returns false when absent. When it was active and
  // keepActive is false, the next active view is chosen: the presenter takes
  // the right neighbour, else the left one, else 0; the others take
  // componentActive.
  bool RemoveItem(DWORD id, bool keepActive, bool presenter, DWORD componentActive, bool* activeChanged);
  void SetActive(DWORD id) { m_active = id; }
  DWORD Active() const { return m_active; }
  // Every tab but the media view's goes; the media view stays in front.
  void Reset(const QString& mediaCaption);
  const std::list<int>& Visible() const { return m_visible; }  // pool indexes, display order
  const TabSlot& Slot(int index) const { return m_pool[static_cast<std::size_t>(index)]; }
  int PoolSize() const { return static_cast<int>(m_pool.size()); }
  std::vector<DWORD> VisibleIds() const;

  // Layout: tabs that fit in width W (120s wide, placed while x + 120s < W - 31s);
  // the rest overflow.
  struct Layout {
    std::vector<std::pair<DWORD, QRect>> tabs;
    std::vector<DWORD> overflow;
    QRect more;  // the button for other documents; empty when none overflow
  };
  Layout Arrange(int W, int H, double s) const;

 private:
  std::vector<TabSlot> m_pool;
  std::list<int> m_visible;
  DWORD m_active = static_cast<DWORD>(-1);
};

// ---------- document window (CDlgDoc) ----------
struct DocLayout {
  QRect pageBar;  // (0,0,0,0) in full screen
  RECT view{};    // left, top, right, bottom
};
DocLayout LayoutDoc(int w, int h, double s, bool fullScreen);

// Tool column and page-turn frame around the document window (screen coordinates).
struct ToolPlaces {
  QRect column;  // left, top, right, bottom packed in a QRect via QRect(QPoint, QPoint)
  bool columnShown = false;
  int columnMode = 0;
  QRect frame;
  bool frameShown = false;
};
ToolPlaces PlaceTools(const QRect& screenRect, int innerW, int innerH, double s, bool fullScreen,
                      bool visible, bool presenter, int workTop);

}  // namespace kzdocs
