/*
 * Holds the room's folders and documents as a tree and converts its records from and to the binary
 * list blob. LoadBlob parses record after record and passes each to Insert, which finds the parent
 * by id and lets Place put the node in sorted position. Move and Rename detach a node and go
 * through Place again, so children stay sorted and parent links match the records. Parents own
 * their children, and the remove hook runs before nodes are destroyed so that outside pointers can
 * be dropped.
 */
#include "docs/FileListModel.h"

#include <QSet>
#include <algorithm>
#include <cstring>

#include "Common/StringConvert.h"

namespace kzdocs {

namespace {
constexpr std::size_t kHeader = 52;
// Also the largest length that the one-byte length fields of a record can hold.
constexpr int kMaxName = 255;

// Copies bytes because the fields lie at odd offsets such as 17 and 19, where a direct typed read
// could be misaligned.
template <class T>
T Read(const BYTE* p) {
  T v{};
  std::memcpy(&v, p, sizeof v);
  return v;
}
QString Gbk(const BYTE* p, std::size_t n) {
  if (n == 0) return {};
  CStringConvert conv;
  return conv.GBKToCString(reinterpret_cast<const char*>(p), n).left(kMaxName);
}
}  // namespace

// pos moves on only after a whole record was read; on false both pos and out are left alone. A
// name of 4 bytes and an extra of 3 advance it by 52 + 7 = 59.
bool ParseListRecord(const BYTE* data, std::size_t size, std::size_t& pos, ST_DOC_FILE_ITEM& out) {
  // pos > size is tested first, otherwise the unsigned size - pos would wrap to a huge number.
  if (data == nullptr || pos > size || size - pos < kHeader) return false;
  const BYTE* p = data + pos;
  const std::size_t len1 = p[46], len2 = p[47];
  if (size - pos - kHeader < len1 + len2) return false;
  // Callers reuse one item for many records, so leftovers of the previous one, including the hover
  // and edit state, are cleared.
  out = ST_DOC_FILE_ITEM{};
  std::memcpy(out.wId.data(), p, 16);
  out.byKind = p[16];
  out.wPageCount = Read<WORD>(p + 17);
  out.wDocAttr3 = Read<WORD>(p + 19);
  std::memcpy(out.wParentId.data(), p + 21, 16);
  out.byDocFlag = p[37];
  out.wDocAttr1 = Read<WORD>(p + 38);
  out.wDocAttr2 = Read<WORD>(p + 40);
  out.nDocAttr = Read<int>(p + 42);
  out.nOwnerID = Read<int>(p + 48);
  out.szName = Gbk(p + kHeader, len1);
  out.szExtra = Gbk(p + kHeader + len1, len2);
  pos += kHeader + len1 + len2;
  return true;
}

void AppendGbkListRecord(std::vector<BYTE>& blob, const ST_DOC_FILE_ITEM& item) {
  CStringConvert conv;
  std::string name = conv.CStringToGBK(item.szName);
  std::string extra = conv.CStringToGBK(item.szExtra);
  // Cut before the header is filled, because the lengths go into single bytes at 46 and 47.
  name.resize(static_cast<std::size_t>(CutGBK(name.c_str(), 255)));
  extra.resize(static_cast<std::size_t>(CutGBK(extra.c_str(), 255)));
  BYTE h[kHeader] = {};
  std::memcpy(h, item.wId.data(), 16);
  h[16] = item.byKind;
  std::memcpy(h + 17, &item.wPageCount, 2);
  std::memcpy(h + 19, &item.wDocAttr3, 2);
  std::memcpy(h + 21, item.wParentId.data(), 16);
  h[37] = item.byDocFlag;
  std::memcpy(h + 38, &item.wDocAttr1, 2);
  std::memcpy(h + 40, &item.wDocAttr2, 2);
  std::memcpy(h + 42, &item.nDocAttr, 4);
  h[46] = static_cast<BYTE>(name.size());
  h[47] = static_cast<BYTE>(extra.size());
  std::memcpy(h + 48, &item.nOwnerID, 4);
  // Header, name, extra: ParseListRecord finds the extra text by adding the name's length, so the
  // order is fixed.
  blob.insert(blob.end(), h, h + kHeader);
  blob.insert(blob.end(), name.begin(), name.end());
  blob.insert(blob.end(), extra.begin(), extra.end());
}

CFileListModel::CFileListModel() {
  m_root.rec.byKind = kzdoc::DOC_KIND_FOLDER;
  m_root.expanded = true;
}

// "Z" comes before "a" because the code units are compared without regard to case or language. Two
// equal names are neither before the other.
bool CFileListModel::Before(const FileNode& a, const FileNode& b) {
  // Folders first, then names by code unit: a strict weak order (the
  // comparison "equal whenever a folder is involved" is not one).
  if (a.rec.IsFolder() != b.rec.IsFolder()) return a.rec.IsFolder();
  const QString &x = a.rec.szName, &y = b.rec.szName;
  return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end(),
                                      [](QChar l, QChar r) { return l.unicode() < r.unicode(); });
}

// Only folders are searched, since Insert and Move accept nothing else as a parent. The starting
// node itself is not compared.
FileNode* CFileListModel::FindBelow(FileNode* parent, const DocId& id) {
  for (auto& c : parent->children) {
    if (c->rec.wId == id) return c.get();
    if (c->rec.IsFolder())
      if (FileNode* f = FindBelow(c.get(), id)) return f;
  }
  return nullptr;
}

FileNode* CFileListModel::Find(const DocId& id) {
  if (kzdoc::IsZero(id)) return &m_root;
  return FindBelow(&m_root, id);
}

// Takes a detached node and writes both the parent pointer and the record's parent id, so the two
// can't disagree. A node whose name equals a sibling's goes after it. The children must already be
// sorted for the binary search.
void CFileListModel::Place(FileNode* parent, std::unique_ptr<FileNode> node) {
  node->parent = parent;
  node->rec.wParentId = parent == &m_root ? DocId{} : parent->rec.wId;
  auto at = std::upper_bound(parent->children.begin(), parent->children.end(), node,
                             [](const auto& a, const auto& b) { return Before(*a, *b); });
  parent->children.insert(at, std::move(node));
}

// A parent has to be inserted before its children; a record that arrives earlier is refused, not
// kept for later.
FileNode* CFileListModel::Insert(const ST_DOC_FILE_ITEM& item) {
  if (item.szName.isEmpty() || kzdoc::IsZero(item.wId)) return nullptr;
  if (item.byKind != kzdoc::DOC_KIND_FOLDER && item.byKind != kzdoc::DOC_KIND_FILE) return nullptr;
  FileNode* parent = Find(item.wParentId);
  if (parent == nullptr || !parent->rec.IsFolder()) return nullptr;
  // An id already in the tree is replaced (a list repeats what a notice added),
  // unless its new parent is that node or lies below it: removing it would free
  // the parent, and the record would hang the node below itself.
  if (FileNode* old = FindBelow(&m_root, item.wId)) {
    for (const FileNode* p = parent; p != nullptr; p = p->parent)
      if (p == old) return nullptr;
    // Takes the old node's whole subtree with it. parent is still valid, as the loop above ruled
    // out that it lies in there.
    Remove(old);
  }
  auto node = std::make_unique<FileNode>();
  node->rec = item;
  node->rec.szName = item.szName.left(kMaxName);
  node->rec.szExtra = item.szExtra.left(kMaxName);
  // Hover and editing are view state of a row, so a new node starts without them.
  node->rec.byHoverZone = 0;
  node->rec.bEditing = 0;
  // The node lives on the heap, so this pointer stays good when ownership moves and when the
  // children vector grows.
  FileNode* raw = node.get();
  Place(parent, std::move(node));
  return raw;
}

int CFileListModel::LoadBlob(const BYTE* data, std::size_t size,
                             const std::function<void(const ST_DOC_FILE_ITEM&)>& onRecord) {
  Clear();
  int inserted = 0;
  std::size_t pos = 0;
  ST_DOC_FILE_ITEM item;
  // A refused record is still shown to onRecord but not counted: three records, one with an
  // unknown parent, return 2. A cut-off record ends the loop and what was inserted before it
  // stays.
  while (ParseListRecord(data, size, pos, item)) {
    if (onRecord) onRecord(item);
    if (Insert(item) != nullptr) ++inserted;
  }
  m_root.expanded = true;
  return inserted;
}

// Children are reported before their parent, while every node is still linked and readable.
void CFileListModel::Forget(FileNode* node) {
  for (auto& c : node->children) Forget(c.get());
  if (m_onRemove) m_onRemove(node);
}

void CFileListModel::Remove(FileNode* node) {
  if (node == nullptr || node == &m_root || node->parent == nullptr) return;
  // Must come before the erase, which frees the node and its subtree.
  Forget(node);
  auto& siblings = node->parent->children;
  siblings.erase(std::remove_if(siblings.begin(), siblings.end(), [node](const auto& c) { return c.get() == node; }),
                 siblings.end());
}

void CFileListModel::Clear() {
  for (auto& c : m_root.children) Forget(c.get());
  m_root.children.clear();
}

bool CFileListModel::Move(const DocId& id, const DocId& newParent) {
  FileNode* node = kzdoc::IsZero(id) ? nullptr : FindBelow(&m_root, id);
  FileNode* target = Find(newParent);
  if (node == nullptr || target == nullptr || !target->rec.IsFolder()) return false;
  // Walks up from the target; meeting the node would mean hanging it below itself, cutting that
  // branch off from the root.
  for (FileNode* p = target; p != nullptr; p = p->parent)
    if (p == node) return false;  // into itself or its own subtree
  auto& siblings = node->parent->children;
  auto it = std::find_if(siblings.begin(), siblings.end(), [node](const auto& c) { return c.get() == node; });
  // Ownership is taken out before the erase, which would otherwise destroy the node. The address
  // does not change, so the remove hook is not called and pointers held elsewhere remain valid.
  std::unique_ptr<FileNode> owned = std::move(*it);
  siblings.erase(it);
  Place(target, std::move(owned));
  target->expanded = true;
  return true;
}

bool CFileListModel::Rename(const DocId& id, const QString& name) {
  // The zero id is turned away here, so the root can't be renamed.
  FileNode* node = kzdoc::IsZero(id) ? nullptr : FindBelow(&m_root, id);
  if (node == nullptr || name.isEmpty()) return false;
  FileNode* parent = node->parent;
  auto& siblings = parent->children;
  auto it = std::find_if(siblings.begin(), siblings.end(), [node](const auto& c) { return c.get() == node; });
  std::unique_ptr<FileNode> owned = std::move(*it);
  // The name is part of the sort key, so the node leaves the list before it changes; renaming it
  // in place could break the order that Place relies on.
  siblings.erase(it);
  owned->rec.szName = name.left(kMaxName);
  Place(parent, std::move(owned));
  return true;
}

// With folders "New1" and "New3", base "New" gives "New2". Names of files are not looked at.
QString CFileListModel::UniqueFolderName(const QString& base) const {
  QSet<QString> taken;
  std::function<void(const FileNode&)> walk = [&](const FileNode& n) {
    for (const auto& c : n.children) {
      if (!c->rec.IsFolder()) continue;
      taken.insert(c->rec.szName);
      walk(*c);
    }
  };
  walk(m_root);
  // Ends at the latest one number past the count of taken names, as the set is finite.
  for (int n = 1;; ++n) {
    const QString name = base + QString::number(n);
    if (!taken.contains(name)) return name;
  }
}

FileNode* CFileListModel::TargetFolder(FileNode* selected) {
  if (selected == nullptr) return &m_root;
  if (selected->rec.IsFolder()) return selected;
  return selected->parent != nullptr ? selected->parent : &m_root;
}

// The pointers belong to the tree, so the list has to be fetched again after nodes were added,
// moved or removed.
std::vector<FileNode*> CFileListModel::VisibleRows() {
  std::vector<FileNode*> rows;
  std::function<void(FileNode*)> walk = [&](FileNode* n) {
    rows.push_back(n);
    if (n->expanded)
      for (auto& c : n->children) walk(c.get());
  };
  walk(&m_root);
  return rows;
}

// Counts the steps up to the root; null gives 0 just as the root does.
int CFileListModel::Level(const FileNode* node) {
  int level = 0;
  for (const FileNode* p = node ? node->parent : nullptr; p != nullptr; p = p->parent) ++level;
  return level;
}

QString ShortName(const QString& name) {
  if (name.size() <= 16) return name;
  // A name of 20 characters becomes 8 + 3 + 7 = 18; keeping the tail leaves a short file extension
  // visible.
  return name.left(8) + QStringLiteral("...") + name.right(7);
}

}  // namespace kzdocs
