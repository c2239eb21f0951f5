/*
 * Works out the decisions behind the document windows and hands them back as plain values for the
 * caller to paint or send. Page numbers, zoom steps and tool rights come from the arguments and
 * the stored page state. The tab strip keeps more: a pool of slots sized at construction, a list
 * of pool indexes in display order, and the active id. Adding a tab claims a free slot, removing
 * one frees it, and Arrange splits the list into placed tabs and overflow. Layout sizes are
 * multiplied by the scale s and cut to whole pixels.
 */
#include "docs/DocRules.h"

#include <algorithm>

namespace kzdocs {

// ---------- page tool ----------
QString PageState::CountText(int count) {
  return count >= 1000 ? QStringLiteral("/%1").arg(count) : QStringLiteral("/ %1").arg(count);
}

// The new page is stored without a check against the count; the range tests are in Turn and GoTo.
// With count 10 and page 3, (12, 3) returns {true, false}.
std::pair<bool, bool> PageState::SetPageInfo(int newCount, int newPage) {
  bool countChanged = false;
  if (newCount != 0 && newCount != count) {
    count = newCount;
    countText = CountText(count);
    countChanged = true;
  }
  bool pageChanged = newPage != 0 && SetPage(newPage);
  return {countChanged, pageChanged};
}

bool PageState::SetPage(int n) {
  if (n == page) return false;
  page = n;
  return true;
}

// Changes no state: the caller gets the wanted page and page itself stays. A dir other than 0 or 1
// yields the current page and so nothing to send.
std::optional<int> PageState::Turn(int dir) const {
  const int next = dir == 0 ? page - 1 : dir == 1 ? page + 1 : page;
  if (next < 1 || next > count) return std::nullopt;
  if (next == page) return std::nullopt;  // an unchanged page is not sent
  return next;
}

// With page 3 of 10: 7 gives Go, 11 and -1 give Refill, 3 and 0 give Nothing.
PageState::Edit PageState::GoTo(int n) const {
  if (n != page && n >= 1 && n <= count) return Edit::Go;
  if (n < 0 || n > count) return Edit::Refill;
  return Edit::Nothing;
}

// Text without leading digits gives 0, so callers can't tell it from a typed 0. " 12a" gives 12,
// "-5" gives -5.
int ParseInt(const QString& text) {
  int i = 0;
  const int n = static_cast<int>(text.size());
  while (i < n && text[i].isSpace()) ++i;
  bool neg = false;
  if (i < n && (text[i] == u'-' || text[i] == u'+')) neg = text[i++] == u'-';
  long long v = 0;
  while (i < n && text[i] >= u'0' && text[i] <= u'9') {
    v = v * 10 + (text[i++].unicode() - u'0');
    // Clamping after each digit keeps v * 10 + 9 well inside long long, however many digits
    // follow.
    if (v > 0x7FFFFFFF) v = 0x7FFFFFFF;
  }
  return static_cast<int>(neg ? -v : v);
}

// Unlike GoTo, entering the current page again still gives Go. Unreadable text parses to 0 and is
// refilled. target is written only on Go.
BarEdit CheckBarEdit(const QString& text, int page, int count, bool presenter, int* target) {
  if (!presenter) return BarEdit::Refill;
  const int n = ParseInt(text);
  if (n <= 0 || n > count) return BarEdit::Refill;
  if (target) *target = n;
  (void)page;
  return BarEdit::Go;
}

// ---------- tool column ----------
int ZoomInLevel(int level, int p) {
  // Level 0 is best fit, which has no neighbour step, so the shown percentage p picks the first
  // step above it: 60 gives level 3, 75%. An unknown percentage (0 or less) gives 100%.
  if (level != 0) return std::min(level + 1, 6);
  if (p >= 125) return 6;
  if (p >= 100) return 5;
  if (p >= 75) return 4;
  if (p >= 50) return 3;
  if (p >= 25) return 2;
  if (p > 0) return 1;
  return 4;
}

// Mirror of ZoomInLevel: from best fit the step below p is taken, so 100 gives level 3 (75%) and
// 60 gives level 2 (50%). Anything up to 50 ends at the lowest step, 25%.
int ZoomOutLevel(int level, int p) {
  if (level != 0) return std::max(level - 1, 1);
  if (p <= 0) return 4;
  if (p <= 50) return 1;
  if (p <= 75) return 2;
  if (p <= 100) return 3;
  if (p <= 125) return 4;
  if (p <= 150) return 5;
  return 6;
}

QString ZoomText(int level) {
  static const char* texts[7] = {"最佳", "25%", "50%", "75%", "100%", "125%", "150%"};
  return QString::fromUtf8(texts[std::clamp(level, 0, 6)]);
}

ToolEnables ToolEnableRule(bool wish, bool presenter, int openDocs, bool follows) {
  ToolEnables e;
  e.drawing = wish && presenter;
  // Returns a fresh value, so the drawing flag set above is dropped as well when no document is
  // open.
  if (openDocs == 0) return {};
  e.view = !follows;
  return e;
}

// ---------- tabs ----------
bool TabMayActivate(int winMode, DWORD id) {
  switch (winMode) {
    case 8:
      return id == 1;
    case 4:
      return id != 1;
    case 2:
      return true;
    default:
      return false;
  }
}

TabModel::Add TabModel::AddItem(const QString& caption, DWORD id, int winMode, bool hasController,
                                bool* becameActive, bool keepShown) {
  // Cleared first so that the early returns report false.
  if (becameActive) *becameActive = false;
  // Is a document's tab marked already (the media view is not a document).
  const bool marked = m_active != 1 && std::any_of(m_visible.begin(), m_visible.end(), [&](int i) {
                        return m_pool[static_cast<std::size_t>(i)].id == m_active;
                      });
  const auto mayActivate = [&] { return TabMayActivate(winMode, id) && !(keepShown && marked); };
  for (int i : m_visible) {
    if (m_pool[static_cast<std::size_t>(i)].id != id) continue;
    // A document that is already active needs nothing more. The media view (id 1) passes this
    // test, so it can be reported as activated again.
    if ((id == m_active && id != 1) || !hasController) return Add::Exists;
    if (mayActivate()) {
      m_active = id;
      if (becameActive) *becameActive = true;
    }
    return Add::Exists;
  }
  // When no slot is free, the strip and the active id stay as they were.
  auto it = std::find_if(m_pool.begin(), m_pool.end(), [](const TabSlot& t) { return t.free(); });
  if (it == m_pool.end()) return Add::Full;
  it->id = id;
  it->caption = caption;
  const int index = static_cast<int>(it - m_pool.begin());
  if (id == 1)
    m_visible.push_front(index);
  else
    m_visible.push_back(index);
  if (mayActivate()) {
    m_active = id;
    if (becameActive) *becameActive = true;
  }
  return Add::Added;
}

// With tabs 1, 5, 7 the presenter removing active 5 gets 7, and removing active 7 gets 5. With
// keepActive the active id goes on naming the removed view.
bool TabModel::RemoveItem(DWORD id, bool keepActive, bool presenter, DWORD componentActive,
                          bool* activeChanged) {
  if (activeChanged) *activeChanged = false;
  auto it = std::find_if(m_visible.begin(), m_visible.end(),
                         [&](int i) { return m_pool[static_cast<std::size_t>(i)].id == id; });
  if (it == m_visible.end()) return false;
  TabSlot& slot = m_pool[static_cast<std::size_t>(*it)];
  // The successor is chosen before the slot is cleared and the list entry erased, because both it
  // and its neighbours are needed for that.
  DWORD next = 0;
  if (presenter) {
    auto after = std::next(it);
    if (after != m_visible.end())
      next = m_pool[static_cast<std::size_t>(*after)].id;
    else if (it != m_visible.begin())
      next = m_pool[static_cast<std::size_t>(*std::prev(it))].id;
  } else {
    next = componentActive;
  }
  slot = TabSlot();
  m_visible.erase(it);
  if (m_active == id && !keepActive) {
    m_active = next;
    if (activeChanged) *activeChanged = true;
  }
  return true;
}

void TabModel::Reset(const QString& mediaCaption) {
  bool hadMedia = false;
  // Read before the wipe below, which loses the ids. m_active is not touched by a reset.
  for (int i : m_visible) hadMedia |= m_pool[static_cast<std::size_t>(i)].id == 1;
  for (auto& s : m_pool) s = TabSlot();
  m_visible.clear();
  if (hadMedia && !m_pool.empty()) {
    m_pool[0].id = 1;
    m_pool[0].caption = mediaCaption;
    m_visible.push_front(0);
  }
}

std::vector<DWORD> TabModel::VisibleIds() const {
  std::vector<DWORD> ids;
  for (int i : m_visible) ids.push_back(m_pool[static_cast<std::size_t>(i)].id);
  return ids;
}

TabModel::Layout TabModel::Arrange(int W, int H, double s) const {
  Layout out;
  const int tw = static_cast<int>(120 * s), th = static_cast<int>(30 * s);
  int x = 0;
  for (int i : m_visible) {
    const TabSlot& t = m_pool[static_cast<std::size_t>(i)];
    // At s = 1 and W = 400 the limit is 369: tabs at 0, 120 and 240 fit (360 < 369), a fourth
    // would reach 480 and overflows. All tabs are equally wide, so after the first overflow the
    // rest follow it.
    if (!t.free() && x + tw < W - static_cast<int>(31 * s)) {
      out.tabs.push_back({t.id, QRect(x, H - th, tw, th)});
      x += tw;
    } else if (!t.free()) {
      out.overflow.push_back(t.id);
    }
  }
  if (!out.overflow.empty()) {
    x += static_cast<int>(10 * s);
    const int b = static_cast<int>(21 * s);
    out.more = QRect(x, H - b - 1, b, b);
  }
  return out;
}

// ---------- document window ----------
DocLayout LayoutDoc(int w, int h, double s, bool fullScreen) {
  DocLayout l;
  if (fullScreen) {
    l.pageBar = QRect(0, 0, 0, 0);
    l.view = {1, 0, w, h};
  } else {
    // At s = 1 the view starts at (47, 37). view holds edges, not sizes, so w and h are its right
    // and bottom.
    const int left = static_cast<int>(47 * s), top = static_cast<int>(36 * s) + 1;
    l.pageBar = QRect(left, 0, w - left, top);
    l.view = {left, top, w, h};
  }
  return l;
}

ToolPlaces PlaceTools(const QRect& R, int w, int h, double s, bool fullScreen, bool visible, bool presenter,
                      int workTop) {
  ToolPlaces t;
  // Parking place off the screen for whatever is not shown; the shown flags stay false with it.
  const QRect away(QPoint(-1600, -1600), QPoint(-1600, -1600));
  t.column = away;
  t.frame = away;
  if (w <= 10) return t;
  int left = R.left() + static_cast<int>(50 * s);
  int right = left + static_cast<int>(47 * s);
  // Centres a column 416s high: a height of 800 at s = 1 leaves 192 above it. This centred top is
  // what is compared with workTop in both modes, even though the windowed branch then replaces it.
  int top = (R.height() - static_cast<int>(416 * s)) / 2 + R.top();
  if (!(top < workTop || h <= 10)) {
    int bottom;
    if (fullScreen) {
      bottom = top + static_cast<int>(416 * s);
      t.columnMode = 1;
    } else {
      left = R.left() + 1;
      right = left + static_cast<int>(47 * s) - 2;
      top = R.top() + 21;
      bottom = R.bottom();
      t.columnMode = 0;
    }
    t.column = QRect(QPoint(left, top), QPoint(right, bottom));
    t.columnShown = visible && (!fullScreen || presenter);
    if (!t.columnShown) t.column = away;
  }
  // The page-turn frame does not depend on presenter or workTop, so it can be shown while the
  // column is parked.
  if (fullScreen && visible && h > 10) {
    const int fw = static_cast<int>(135 * s), fh = static_cast<int>(30 * s);
    const int fx = R.left() + (R.width() - fw) / 2;
    const int fy = R.bottom() - static_cast<int>(60 * s);
    t.frame = QRect(fx, fy, fw, fh);
    t.frameShown = true;
  }
  return t;
}

}  // namespace kzdocs
