// The network disk as the document list shows it: folders and documents of
// the room, kept as a tree of records with their ids, the list blob parser,
// insertion in display order, finding, deleting and moving by id, the unique
// folder names and the rights test. No widgets: CFileListTree draws it.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "components/docshare/DocProtocol.h"

namespace kzdocs {

using kzdoc::DocId;

// The record each row carries.
struct ST_DOC_FILE_ITEM {
  BYTE byHoverZone = 0;  // 0 none, 1 row, 2 delete (root: refresh), 3 rename
  BYTE bEditing = 0;     // the floating rename editor is open for it
  BYTE byKind = kzdoc::DOC_KIND_FOLDER;
  DocId wId{};
  DocId wParentId{};
  int nOwnerID = 0;
  int nDocAttr = 0;
  BYTE byDocFlag = 0;
  WORD wDocAttr1 = 0;
  WORD wDocAttr2 = 0;
  WORD wPageCount = 0;
  WORD wDocAttr3 = 0;
  QString szName;   // at most 255 characters
  QString szExtra;  // at most 255 characters
  bool IsFolder() const { return byKind == kzdoc::DOC_KIND_FOLDER; }
};

struct FileNode {
  ST_DOC_FILE_ITEM rec;
  FileNode* parent = nullptr;
  std::vector<std::unique_ptr<FileNode>> children;
  bool expanded = false;
  bool HasChildren() const { return !children.empty(); }
};

// One record of the list blob (52 header bytes, then the GBK name and second
// text). Parsing reads only inside the blob; a record that would run past its
// end stops the parse; undecodable GBK becomes replacement characters.
bool ParseListRecord(const BYTE* data, std::size_t size, std::size_t& pos, ST_DOC_FILE_ITEM& out);
// Builds a record (tests, the service's list): name and extra in GBK.
void AppendGbkListRecord(std::vector<BYTE>& blob, const ST_DOC_FILE_ITEM& item);

class CFileListModel {
 public:
  CFileListModel();

  FileNode* Root() { return &m_root; }
  const FileNode* Root() const { return &m_root; }

  // Depth-first below the root (the root itself for the zero id).
  FileNode* Find(const DocId& id);
  // Inserts under its parent folder in display order: folders first, then
  // names by UTF-16 code unit. null when the name is empty or the parent is
  // not (yet) in the tree.
  FileNode* Insert(const ST_DOC_FILE_ITEM& item);
  // Parses a whole list blob into the (emptied) tree; onRecord sees every
  // parsed record. Returns the number inserted.
  int LoadBlob(const BYTE* data, std::size_t size, const std::function<void(const ST_DOC_FILE_ITEM&)>& onRecord = {});
  // Removes the node with its subtree (never the root).
  void Remove(FileNode* node);
  // Empties the tree below the root.
  void Clear();
  // Moves the item with its whole subtree under the folder newParent.
  // false when either is unknown, the target is not a folder, or the target
  // lies inside the moved folder.
  bool Move(const DocId& id, const DocId& newParent);
  bool Rename(const DocId& id, const QString& name);

  // Called before a node leaves the tree (the view forgets its references).
  void SetRemoveHook(std::function<void(FileNode*)> hook) { m_onRemove = std::move(hook); }

  // "base" + the smallest number from 1 that no folder of the tree is named
  // now: a removed folder's name is free again, a renamed one's is taken.
  QString UniqueFolderName(const QString& base) const;

  // The folder an upload or a new folder goes into: the selected folder, the
  // selected file's folder, or the root.
  FileNode* TargetFolder(FileNode* selected);
  // Rows in display order (the root first, children of expanded folders).
  std::vector<FileNode*> VisibleRows();
  static int Level(const FileNode* node);  // 1 for the root's children, 0 for the root
  static bool MayEdit(const ST_DOC_FILE_ITEM& item, int myAccount, bool admin) {
    return admin || item.nOwnerID == myAccount;
  }
  static bool Before(const FileNode& a, const FileNode& b);

 private:
  FileNode* FindBelow(FileNode* parent, const DocId& id);
  void Place(FileNode* parent, std::unique_ptr<FileNode> node);
  void Forget(FileNode* node);
  FileNode m_root;
  std::function<void(FileNode*)> m_onRemove;
};

// A name longer than 16 characters: its first 8, "...", its last 7.
QString ShortName(const QString& name);

}  // namespace kzdocs
