/*
 * Computes the rectangle table of the video area from plain values. BuildLayout branches on the
 * display kind first and, for the video kind, on the effective mode: fixed modes use a grid or an
 * inset, while automatic modes ask ChooseTemplate for a cell count and BuildTemplate for the
 * cells. The table starts zeroed, so entries a layout does not write stay empty. TemplateChanged
 * repeats the same choice to tell whether a new video count needs another layout.
 */
#include "video/LayoutGeometry.h"

namespace kz::video {

namespace {

RECT Rc(LONG l, LONG t, LONG r, LONG b) { return RECT{l, t, r, b}; }

// A k x k grid whose last column and row reach the area's right and bottom edges.
void Grid(int k, const RECT& a, RectTable& out) {
  const LONG w = a.Width() / k, h = a.Height() / k;
  for (int i = 0; i < k * k; ++i) {
    const int col = i % k, row = i / k;
    const LONG left = a.left + col * w, top = a.top + row * h;
    out[i] = Rc(left, top, col == k - 1 ? a.right : left + w, row == k - 1 ? a.bottom : top + h);
  }
}

// A row of cells of width a, from the area's left edge, tiles first..first+count-1.
void Row(RectTable& out, int first, int count, LONG left, LONG top, LONG a, LONG b) {
  for (int j = 0; j < count; ++j) out[first + j] = Rc(left + j * a, top, left + (j + 1) * a, top + b);
}

// The cells right of tile 0 in a block of `cols` columns.
void Block(RectTable& out, int first, int count, int cols, LONG x1, LONG top, LONG a, LONG b) {
  for (int k = 0; k < count; ++k) {
    const LONG l = x1 + (k % cols) * a, t = top + (k / cols) * b;
    out[first + k] = Rc(l, t, l + a, t + b);
  }
}

}  // namespace

bool IsAutoMode(BYTE displayKind, BYTE winMode) {
  // A mode outside 1..9 is laid out as mode 8, so it re-lays out like mode 8 too.
  const BYTE mode = EffectiveMode(winMode);
  return displayKind == DISPLAY_VIDEO && mode >= LAYOUT_AUTO8 && mode <= LAYOUT_AUTO33;
}

BYTE EffectiveMode(BYTE winMode) {
  return winMode >= LAYOUT_SINGLE && winMode <= LAYOUT_AUTO33 ? winMode : LAYOUT_AUTO22;
}

int WndCountOfMode(BYTE winMode) {
  static constexpr int kCounts[9] = {1, 2, 4, 9, 16, 8, 13, 17, 33};
  // EffectiveMode keeps the index within 0..8. Mode 0, for example, becomes mode 8 and gives 17.
  return kCounts[EffectiveMode(winMode) - 1];
}

// Takes the smallest template that fits, up to the mode's limit of 8, 13, 17 or 33 for modes 6 to
// 9. With 14 videos mode 6 gives 8, mode 7 gives 13, mode 8 gives 17 and mode 9 gives 22. Despite
// the name LAYOUT_AUTO22, mode 8 stops at 17.
int ChooseTemplate(BYTE winMode, int n, bool sixOrSeven) {
  const BYTE mode = EffectiveMode(winMode);
  if (n <= 1) return 1;
  if (n <= 5) return n;
  if (n <= 7) return mode == LAYOUT_AUTO22 && sixOrSeven ? n : 8;
  if (n == 8 || mode == LAYOUT_AUTO8) return 8;
  if (n <= 13 || mode == LAYOUT_AUTO13) return 13;
  if (mode == LAYOUT_AUTO22) return 17;
  return n <= 22 ? 22 : 33;
}

// An applied template of 0 means that no automatic layout is in place, so one is due. Otherwise
// templates are compared, not counts: in mode 8, going from 9 to 13 videos changes nothing.
bool TemplateChanged(BYTE winMode, int appliedTemplate, int videoCount, bool sixOrSeven) {
  return appliedTemplate == 0 || appliedTemplate != ChooseTemplate(winMode, videoCount, sixOrSeven);
}

void BuildTemplate(int cells, const RECT& ar, RectTable& out) {
  const LONG L = ar.left, T = ar.top, R = ar.right, W = ar.Width(), H = ar.Height();
  switch (cells) {
    case 1:
      out[0] = ar;
      return;
    case 2: {
      // Each tile has half the height, and starting h / 2 down centres the pair: a height of 600
      // gives rows 150 to 450.
      const LONG a = W / 2, h = H / 2;
      out[0] = Rc(L, T + h / 2, L + a, T + h / 2 + h);
      out[1] = Rc(out[0].right, out[0].top, R, out[0].top + h);
      return;
    }
    case 3:
    case 4:
    case 5: {
      // Tile 0 takes three quarters of both sides, centred vertically. For 800 by 600 it covers
      // 0-600 across and 75-525 down. The right column then starts at 150 for three cells, at 75
      // for four and at 0 for five.
      const LONG a = W / 4, q = H / 4;
      out[0] = Rc(L, T + q / 2, L + 3 * a, T + q / 2 + 3 * q);
      const LONG x1 = out[0].right, y0 = out[0].top;
      for (int k = 1; k < cells; ++k) {
        // Three cells are centred on tile 0's rows, four span the area from the top.
        const LONG top = cells == 3 ? T + k * q : cells == 4 ? y0 + (k - 1) * q : T + (k - 1) * q;
        out[k] = Rc(x1, top, R, top + q);
      }
      return;
    }
    case 6: {
      const LONG a = W / 3, b = H / 3;
      out[0] = Rc(L, T, L + 2 * a, T + 2 * b);
      for (int k = 1; k <= 2; ++k) out[k] = Rc(out[0].right, T + (k - 1) * b, R, T + k * b);
      Row(out, 3, 3, L, out[0].bottom, a, b);
      return;
    }
    case 7:
    case 8: {
      const LONG a = W / 4, b = H / 4;
      out[0] = Rc(L, T, L + 3 * a, T + 3 * b);
      for (int k = 1; k <= 3; ++k) out[k] = Rc(out[0].right, T + (k - 1) * b, R, T + k * b);
      // Seven cells: the bottom row of three is shifted right by an eighth of the width.
      if (cells == 7)
        Row(out, 4, 3, L + W / 8, out[0].bottom, a, b);
      else
        Row(out, 4, 4, L, out[0].bottom, a, b);
      return;
    }
    case 13: {
      // The counts must add up to the template: 1 large tile, 4 beside it and two rows of 4 make
      // 13. The larger templates follow the same pattern.
      const LONG a = W / 4, b = H / 4;
      out[0] = Rc(L, T, L + 2 * a, T + 2 * b);
      Block(out, 1, 4, 2, out[0].right, T, a, b);
      Row(out, 5, 4, L, out[0].bottom, a, b);
      Row(out, 9, 4, L, out[0].bottom + b, a, b);
      return;
    }
    case 17: {
      const LONG a = W / 5, b = H / 5;
      out[0] = Rc(L, T, L + 3 * a, T + 3 * b);
      Block(out, 1, 6, 2, out[0].right, T, a, b);
      Row(out, 7, 5, L, out[0].bottom, a, b);
      Row(out, 12, 5, L, out[0].bottom + b, a, b);
      return;
    }
    case 22: {
      const LONG a = W / 5, b = H / 5;
      out[0] = Rc(L, T, L + 2 * a, T + 2 * b);
      Block(out, 1, 6, 3, out[0].right, T, a, b);
      // Tiles 0 to 6 are placed above, so the rows start at 7, 12 and 17 and end with tile 21.
      for (int r = 0; r < 3; ++r) Row(out, 7 + 5 * r, 5, L, out[0].bottom + r * b, a, b);
      return;
    }
    case 33: {
      const LONG a = W / 6, b = H / 6;
      out[0] = Rc(L, T, L + 2 * a, T + 2 * b);
      Block(out, 1, 8, 4, out[0].right, T, a, b);
      // The rows start at 9, 15, 21 and 27, ending with tile 32, which stays below the table's
      // main window entries.
      for (int r = 0; r < 4; ++r) Row(out, 9 + 6 * r, 6, L, out[0].bottom + r * b, a, b);
      return;
    }
    default:
      return;
  }
}

LayoutResult BuildLayout(const LayoutInput& in) {
  LayoutResult res;
  res.wndCount = in.wndCount;
  res.cellCount = in.cellCount;
  const RECT& ar = in.area;
  if (in.displayKind == DISPLAY_MIXED) {
    res.wndCount = res.cellCount = 5;
    // The left fifth holds five stacked tiles, the last one reaching the bottom edge to absorb the
    // division remainder; the main window gets the rest.
    const LONG w5 = ar.Width() / 5, h5 = ar.Height() / 5;
    for (int i = 0; i < 5; ++i)
      res.rects[i] = Rc(ar.left, ar.top + i * h5, ar.left + w5, i == 4 ? ar.bottom : ar.top + (i + 1) * h5);
    res.rects[in.mainDisplay == MAIN_MEDIA ? kRectMediaPlay : kRectDoc] =
        Rc(ar.left + w5, ar.top, ar.right, ar.bottom);
    return res;
  }
  if (in.displayKind == DISPLAY_DATA) {
    // In the data kind tile 0 goes into the side box and the main window fills the area. The
    // counts keep their input values.
    res.rects[0] = in.side;
    const int main = in.mainDisplay == MAIN_MEDIA    ? kRectMediaPlay
                     : in.mainDisplay == MAIN_SCREEN ? kRectScreenPlay
                                                     : kRectDoc;
    res.rects[main] = ar;
    return res;
  }
  // The side box is always empty in the video kind; it still has its owner.
  res.rects[in.winFlag == 2 ? kRectDoc : kRectMediaPlay] = in.side;
  BYTE mode = EffectiveMode(in.winMode);
  if (mode == LAYOUT_PIP && in.videoCount == 1) {
    res.pipAsSingle = true;
    mode = LAYOUT_SINGLE;
  }
  switch (mode) {
    case LAYOUT_SINGLE:
      res.wndCount = 1;
      res.rects[0] = ar;
      break;
    case LAYOUT_PIP: {
      res.wndCount = 2;
      res.rects[0] = ar;
      // The inset is a quarter of the height with sides of 4:3, in the bottom right corner: a
      // height of 720 gives 240 by 180.
      const LONG q = ar.Height() / 4;
      res.rects[1] = Rc(ar.right - (4 * q) / 3, ar.bottom - q, ar.right, ar.bottom);
      break;
    }
    case LAYOUT_FOUR:
      res.wndCount = 4;
      Grid(2, ar, res.rects);
      break;
    case LAYOUT_NINE:
      res.wndCount = 9;
      Grid(3, ar, res.rects);
      break;
    case LAYOUT_SIXTEEN:
      res.wndCount = 16;
      Grid(4, ar, res.rects);
      break;
    default: {
      // This count comes from the mode, not from the number of videos: mode 8 with three videos
      // reports 17 windows but 3 cells.
      res.wndCount = WndCountOfMode(mode);
      const int cells = ChooseTemplate(mode, in.videoCount, in.sixOrSeven);
      BuildTemplate(cells, ar, res.rects);
      // A single cell leaves the incoming cellCount as it was, yet templateCells is still set to 1
      // so that TemplateChanged can compare it.
      if (cells != 1) res.cellCount = cells;
      res.templateCells = cells;
      break;
    }
  }
  return res;
}

}  // namespace kz::video
