#include "conference/SyncLayout.h"

namespace kz::conf {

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
  target->mainDisplay = 2;
  switch (mode) {
    case 1:
      target->winmode = 0;
      break;
    case 2:
      target->winmode = 16;
      break;
    case 3:
      target->winmode = 1;
      break;
    case 4:
      target->winmode = 8;
      break;
    case 5:
      target->winmode = 9;
      break;
    case 6:
      target->winmode = 3;
      break;
    case 7:
      target->winmode = 5;
      break;
    case 8:
    case 9:
      target->winmode = 13;
      break;
    default:
      target->winmode = 5;
      break;
  }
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
      switch (mode) {
        case 1:
          target->winmode = 3;
          break;
        case 8:
          target->winmode = 4;
          break;
        case 9:
          target->winmode = 5;
          break;
        case 16:
          target->winmode = 2;
          break;
        default:
          target->winmode = 8;
          break;
      }
      target->productType = 0;
      target->bySubMode = 0;
      target->mainDisplay = 2;
      return;
  }
}

}  // namespace kz::conf
