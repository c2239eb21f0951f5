// The network-disk list: a received list of any content, then "added",
// moved, renamed and removed records taken from the same bytes, leave a tree
// whose nodes all hang below the root with their parent set, every id once.
#include <cstdint>
#include <functional>
#include <set>
#include <vector>

#include "FuzzCheck.h"
#include "docs/FileListModel.h"

using namespace kzdocs;

namespace {
// Every node below the root: its parent is the node it hangs under, its id is
// not seen twice, and the walk ends (no node below itself).
void Check(const FileNode* node, std::set<DocId>& seen, int depth) {
  FUZZ_CHECK(depth < 100000);
  for (const auto& c : node->children) {
    FUZZ_CHECK(c->parent == node);
    FUZZ_CHECK(seen.insert(c->rec.wId).second);
    Check(c.get(), seen, depth + 1);
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<BYTE> blob(data, data + size);
  CFileListModel m;
  std::vector<ST_DOC_FILE_ITEM> records;
  m.LoadBlob(blob.data(), blob.size(), [&](const ST_DOC_FILE_ITEM& r) { records.push_back(r); });
  std::set<DocId> seen;
  Check(m.Root(), seen, 0);
  // The same records again as notices, then operations between them.
  for (std::size_t i = 0; i < records.size(); ++i) {
    const auto& r = records[i];
    const auto& other = records[(i * 7 + 3) % records.size()];
    m.Insert(r);
    switch (r.byDocFlag % 4) {
      case 0:
        m.Move(r.wId, other.wId);
        break;
      case 1:
        m.Rename(r.wId, other.szName);
        break;
      case 2:
        m.Remove(m.Find(other.wId));
        break;
      default:
        break;
    }
    seen.clear();
    Check(m.Root(), seen, 0);
  }
  (void)m.VisibleRows();
  return 0;
}
