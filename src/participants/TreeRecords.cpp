/*
 * Turns participant records into the records the trees keep, and reads names and private data back
 * out of them. MakeTreeUser sets the ids once and leaves the rest to RefreshTreeUser, so a new
 * record and an updated one are filled by the same code. Names pass through CopyTreeName on the
 * way in and FieldText on the way out, both bounded by the field's capacity.
 */
#include "participants/TreeRecords.h"

#include <algorithm>
#include <cstring>

#include "components/cs/CsRecords.h"

namespace {

QString FieldText(const char16_t (&field)[TREE_NAME_CAPACITY]) {
  // Without a terminator the search ends at the field's end, so the length never exceeds 64 units.
  const char16_t* end = std::find(field, field + TREE_NAME_CAPACITY, u'\0');
  return QString::fromUtf16(field, static_cast<qsizetype>(end - field));
}

}  // namespace

QString ST_TREE_USER_ITEM::Name() const {
  return FieldText(szName);
}

DWORD ST_TREE_USER_ITEM::VoiceGroup() const {
  DWORD group = 0;
  std::memcpy(&group, abyPrivate, sizeof(group));
  return group;
}

QString ST_TREE_DEPT_ITEM::Name() const {
  return FieldText(szName);
}

QString ST_TREE_DEPT_ITEM::Caption() const {
  return Name() + "(" + QString::number(nCount) + ")";
}

void CopyTreeName(char16_t (&dst)[TREE_NAME_CAPACITY], const char16_t* src, int maxUnits) {
  // One unit stays reserved for the terminator: a request for 100 units copies at most 63.
  const int limit = std::min(maxUnits, TREE_NAME_CAPACITY - 1);
  int n = 0;
  if (src != nullptr) {
    while (n < limit && src[n] != u'\0') ++n;
    std::copy(src, src + n, dst);
  }
  // Clears the whole tail, which terminates the name and leaves nothing of a longer earlier one; a
  // null src gives an empty name.
  std::fill(dst + n, dst + TREE_NAME_CAPACITY, u'\0');
}

void CopyTreeName(char16_t (&dst)[TREE_NAME_CAPACITY], const QString& src) {
  CopyTreeName(dst, reinterpret_cast<const char16_t*>(src.utf16()), static_cast<int>(src.size()));
}

void RefreshTreeUser(ST_TREE_USER_ITEM* item, const ST_USER_ITEM_DEPT& record) {
  CopyTreeName(item->szName, record.szName, USER_RECORD_NAME_UNITS);
  item->byRole = record.byRole;
  item->byLeadState = record.byLeadState;
  item->bySpeakState = record.bySpeakState;
  item->byBroadcastMask = record.byBroadcastMask;
  // The four media bytes that follow the broadcast mask, in record order.
  item->byAudio = record.byAudioState;
  item->byVideoMask = record.byChannelMask;
  item->byVideoCount = record.byChannelCount;
  item->byMedia4 = record.byCaptureCount;
  static_assert(sizeof(item->abyPrivate) == sizeof(record.privateData));
  std::memcpy(item->abyPrivate, &record.privateData, sizeof(item->abyPrivate));
}

std::unique_ptr<ST_TREE_USER_ITEM> MakeTreeUser(const ST_USER_ITEM_DEPT& record) {
  auto item = std::make_unique<ST_TREE_USER_ITEM>();
  item->wUserID = record.wUserID;
  item->nDeptID = record.nDeptID;
  item->nDeptID2 = record.nDeptID2;
  item->byRecvMask = 0;
  RefreshTreeUser(item.get(), record);
  return item;
}
