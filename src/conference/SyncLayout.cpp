/*
 * Translates a window layout to and from the form used for synchronising, which has the same
 * struct but numbers its window modes differently. Both directions write only some fields, so the
 * target keeps its earlier values in the rest. They read the source into locals before writing, so
 * source and target may be the same record.
 */
#include "conference/SyncLayout.h"

#include <initializer_list>
#include <utility>

namespace kz::conf {

namespace {
// The window mode paired with mode in a {from, to} table; fallback when it has none.
BYTE MapWinMode(BYTE mode, std::initializer_list<std::pair<BYTE, BYTE>> table, BYTE fallback) {
  for (const auto& [from, to] : table)
    if (from == mode) return to;
  return fallback;
}
}  // namespace

// Sets only winmode and mainDisplay; the product type is not written but folded into that pair.
void LayoutToSyncRecord(const ST_SYNC_LAYOUT* source, ST_SYNC_LAYOUT* target) {
  if (source == nullptr || target == nullptr) return;
  const BYTE product = source->productType;
  const BYTE mode = source->winmode;
  const BYTE display = source->mainDisplay;
  if (product == 1) {
    if (display == 8) {
      target->winmode = 0;
      target->mainDisplay = 8;
    } else {
      target->winmode = 7;
      target->mainDisplay = 4;
    }
    return;
  }
  if (product == 2) {
    target->winmode = 2;
    target->mainDisplay = display == 8 ? 8 : 4;
    return;
  }
  // Display 2 tells this product from product 1 when winmode is 0: mode 1 becomes 0 with display
  // 2, and SyncRecordToLayout turns that back into mode 1. Modes 8 and 9 both become 13, so that
  // difference is lost.
  target->mainDisplay = 2;
  target->winmode =
      MapWinMode(mode, {{1, 0}, {2, 16}, {3, 1}, {4, 8}, {5, 9}, {6, 3}, {7, 5}, {8, 13}, {9, 13}}, 5);
}

void SyncRecordToLayout(const ST_SYNC_LAYOUT* source, ST_SYNC_LAYOUT* target) {
  if (source == nullptr || target == nullptr) return;
  const BYTE mode = source->winmode;
  const BYTE display = source->mainDisplay;
  switch (mode) {
    case 0:
      if (display == 2) {
        target->productType = 0;
        target->winmode = 1;
        target->bySubMode = 0;
        target->mainDisplay = 2;
      } else {
        // winmode is left as the target had it, here and wherever product 1 or 2 is set.
        target->productType = 1;
        target->bySubMode = 1;
        target->mainDisplay = display == 8 ? 8 : 4;
      }
      return;
    case 7:
      target->productType = 1;
      target->bySubMode = 1;
      target->mainDisplay = display;
      return;
    case 2:
      if (display == 2) {
        target->productType = 0;
        target->winmode = 3;
      } else {
        target->productType = 2;
      }
      target->bySubMode = 0;
      target->mainDisplay = display;
      return;
    default:
      // 16 becomes 2, while a mode outside the table, such as 13, becomes 8.
      target->winmode = MapWinMode(mode, {{1, 3}, {8, 4}, {9, 5}, {16, 2}}, 8);
      target->productType = 0;
      target->bySubMode = 0;
      target->mainDisplay = 2;
      return;
  }
}

}  // namespace kz::conf
