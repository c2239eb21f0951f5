/*
 * Computes where the video, the overlays and the placeholder lie in a tile, from the arguments
 * alone and with no state kept between calls. VideoRect takes off the frame and the camera pad
 * first and passes the rest to LetterBox, so the aspect applies to the space that is left. Overlay
 * sizes grow with the scale, while the 10-pixel gaps to the edges stay fixed.
 */
#include "video/TileGeometry.h"

namespace kz::video {

namespace {
// The cast drops the fraction: 45 at scale 1.25 is 56.25 and gives 56.
LONG S(double n, double s) { return static_cast<LONG>(n * s); }
}  // namespace

RECT LetterBox(RECT rc, int aspect) {
  if (aspect != ASPECT_4_3 && aspect != ASPECT_16_9) return rc;
  const LONG w = rc.Width(), h = rc.Height();
  const LONG num = aspect == ASPECT_4_3 ? 4 : 16, den = aspect == ASPECT_4_3 ? 3 : 9;
  // Cross-multiplied to compare the shapes without fractions. For 1000x600 at 4:3, 2400 < 3000
  // means too wide: the picture is 800 wide and each side loses 100.
  if (num * h < den * w) {
    const LONG m = (w - h * num / den) / 2;
    rc.left += m;
    rc.right -= m;
  } else if (den * w < num * h) {
    const LONG m = (h - w * den / num) / 2;
    rc.top += m;
    rc.bottom -= m;
  }
  return rc;
}

RECT VideoRect(const RECT& client, bool fullClient, bool cameraPad, int aspect) {
  RECT rc = client;
  if (!fullClient) {
    rc.left += 1;
    rc.top += 1;
    rc.right -= 1;
    rc.bottom -= 1;
  }
  if (cameraPad) rc.bottom -= rc.Height() / 9;
  return LetterBox(rc, aspect);
}

RECT CycleIconRect(const RECT& R, double s) {
  if (R.Height() < 10) return RECT{R.right - 10 - S(50, s), -1600, R.right - 10, -1600};
  return RECT{R.right - 10 - S(50, s), R.top + 10, R.right - 10, R.top + 10 + S(21, s)};
}

RECT NameLabelRect(const RECT& R, double s) {
  if (R.Width() <= 0 || R.Height() <= 0) return RECT{};
  return RECT{R.left, R.top, R.left + S(170, s), R.top + S(45, s)};
}

RECT HoverPanelRect(const RECT& R, double s, int leftInset) {
  return RECT{R.left + leftInset, R.bottom - 10 - S(37, s), R.left + leftInset + S(76, s), R.bottom - 10};
}

RECT CloseIconRect(const RECT& R, double s) { return RECT{R.right - S(22, s), R.top, R.right, R.top + S(22, s)}; }

PlaceholderPlace PlaceholderLayout(const RECT& client, int imgW, int imgH, int textBoxW, double s) {
  const LONG t = S(22, s), g = S(3, s);
  const LONG w = imgW / 2, h = imgH / 2;
  const LONG cw = client.Width(), ch = client.Height();
  // Picture, gap and text are centred as one block: a 200-pixel-high image at scale 1 makes 100 +
  // 3 + 22 = 125, so the block starts 62 above the middle.
  const LONG top = client.top + ch / 2 - (h + t + g) / 2;
  const LONG left = client.left + cw / 2 - w / 2;
  PlaceholderPlace p;
  p.image = RECT{left, top, left + w, top + h};
  const LONG tl = client.left + cw / 2 - textBoxW / 2;
  p.text = RECT{tl, top + h + g, tl + textBoxW, top + h + g + t};
  return p;
}

}  // namespace kz::video
