/*
 * Function-local statics hold the hooks and the pending share, each made at its first use.
 */
#include "docs/DocHost.h"

#include "docs/FileListModel.h"

namespace kzdocs {

CDocHost& DocHost() {
  static CDocHost host;
  return host;
}

ST_DOC_FILE_ITEM& PendingShare() {
  static ST_DOC_FILE_ITEM item;
  return item;
}
bool& PendingShareFlag() {
  static bool pending = false;
  return pending;
}

}  // namespace kzdocs
