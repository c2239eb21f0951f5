// The network disk: the list blob parser, the tree's operations, its commands
// against a recording file-list interface (rights, rename paths, delete guard,
// batch delete, open), the notification queue driven tick by tick, the page
// preview's paging and poll, and a contact sheet of the list window.
#include <QDir>
#include <QPainter>
#include <QTemporaryDir>
#include <thread>

#include "Common/AppInfo.h"
#include "Common/ConfigManger.h"
#include "Common/Fonts.h"
#include "Common/StringConvert.h"
#include "Common/Utility.h"
#include "components/ComponentHandlers.h"
#include "docs/DlgFileList.h"
#include "docs/DlgTreeEditStand.h"
#include "docs/DocAsk.h"
#include "docs/DocHost.h"
#include "docs/FileListModel.h"
#include "docs/FileListTree.h"
#include "ui/DlgPopMsg.h"
#include "ui/DlgPopSwitch.h"
#include "ui/JVGdiBtn.h"
#include "ui/JVGdiBtnImage.h"
#include "ui/KzPngButton.h"
#include "ui/SkinScrollBar.h"
#include "ui/Ui1TestSupport.h"
#include "ui/UiHost.h"

using namespace kzdocs;

// Read when a notice of code 4 arrives: with true, a failed local conversion in upload mode 0 goes
// to shareLocalDoc for the server; with false the failure is told. It is a process-wide global
// that the fixture does not reset, so a test relying on it sets it first.
extern bool g_bAccountUser;

namespace {

// The number fills byte 0 alone, so ids are distinct for n from 0 to 255. The nonzero last byte
// keeps every id, Id(0) included, apart from the all-zero id that stands for the root.
DocId Id(int n) {
  DocId id{};
  id[0] = static_cast<BYTE>(n);
  id[15] = 0x5A;
  return id;
}
// Parent 0 becomes the all-zero id, which the model takes as the root. The default owner 7 is the
// account that Fill sets, so an item is mine unless a test says otherwise.
ST_DOC_FILE_ITEM Item(int id, int parent, BYTE kind, const QString& name, int owner = 7, WORD pages = 3) {
  ST_DOC_FILE_ITEM it;
  it.wId = Id(id);
  it.wParentId = parent ? Id(parent) : DocId{};
  it.byKind = kind;
  it.szName = name;
  it.nOwnerID = owner;
  it.wPageCount = pages;
  return it;
}
constexpr BYTE F = kzdoc::DOC_KIND_FOLDER, D = kzdoc::DOC_KIND_FILE;

// Lists the direct children in stored order, without sorting or descending, so comparing the
// result checks the model's ordering as well as its content.
std::vector<QString> Names(const FileNode* parent) {
  std::vector<QString> out;
  for (auto& c : parent->children) out.push_back(c->rec.szName);
  return out;
}

// Records what the tree asks of the component.
class FakeFiles : public IJVDocFileList {
 public:
  // The handler is dropped because nothing here reports back: the tests play the component's part
  // themselves by calling ApplyAdded, LoadList, OnFileList or PushDocMsg.
  void SetHandler(IFileListHandle*) override {}
  int UploadLocalConvert(const QString& path, const BYTE* folder, int) override {
    calls.push_back("local " + path + " " + Hex(folder));
    return 1;
  }
  int Upload(const BYTE* folder, const QString& path, int kind, int share, int) override {
    calls.push_back(QStringLiteral("upload %1 %2 %3 %4").arg(path, Hex(folder)).arg(kind).arg(share));
    return 1;
  }
  int Rename(const BYTE* id, const QString& name) override {
    calls.push_back("rename " + Hex(id) + " " + name);
    return 1;
  }
  int Delete(const BYTE* id) override {
    calls.push_back("delete " + Hex(id));
    return 1;
  }
  int Move(const BYTE* id, const BYTE* to) override {
    calls.push_back("move " + Hex(id) + " " + Hex(to));
    return 1;
  }
  int NewFolder(const BYTE* parent, const QString& name) override {
    calls.push_back("folder " + Hex(parent) + " " + name);
    return 1;
  }
  // The last number tells the two kinds of opening apart: "open 2 0" opens document 2 for
  // everyone, "open 2 1" opens it for the preview pane.
  int Open(const ST_DOC_OPEN_INFO* info, int preview) override {
    calls.push_back(QStringLiteral("open %1 %2").arg(Hex(info->wId)).arg(preview));
    return 1;
  }
  int FetchPage(const BYTE* id, int page) override {
    calls.push_back(QStringLiteral("page %1 %2").arg(Hex(id)).arg(page));
    return 1;
  }
  void ReloadList() override { calls.push_back("reload"); }
  int NewWhiteboard() override { return 1; }
  void CloseView(DWORD view) override { calls.push_back(QStringLiteral("close %1").arg(view)); }
  void SetActiveView(DWORD) override {}
  DWORD GetActiveView() override { return 0; }
  // openDoc starts all zero, which equals no id made by Id(), so no document counts as open until
  // a test sets it. The 9 is the view number that a test must also put into openView for the tab
  // to be found.
  DWORD GetViewOfDoc(const BYTE* id) override { return kzdoc::FromWide32(id) == openDoc ? 9 : 0; }
  bool HasOffice() override { return true; }
  void GetConvertCaps(BYTE*, BYTE*, BYTE*) override {}
  int GetWhiteboardCount() override { return 0; }

  // The first id byte names the item in the records.
  static QString Hex(const void* wide32) {
    // A null pointer is recorded differently from the root: null gives "null", while the all-zero
    // id gives "0", as in "move 2 0" for a paste at the top level.
    if (wide32 == nullptr) return "null";
    return QString::number(kzdoc::FromWide32(wide32)[0]);
  }
  // Empties the record as it returns it, so each check sees just the calls made since the previous
  // Take. A call left untaken shows up in the next check.
  std::vector<QString> Take() {
    auto c = calls;
    calls.clear();
    return c;
  }
  std::vector<QString> calls;
  DocId openDoc{};
};

// The host callbacks and the ask hook read the fixture's members at the time they are called. A
// test can therefore change leader, admin or answerWith halfway, and the next command already
// follows the new value.
class FileListTest : public ui1test::ToolkitTest {
 protected:
  void SetUp() override {
    ui1test::ToolkitTest::SetUp();
    // The host table is global. Starting from a fresh one keeps callbacks of another test, which
    // captured that test's objects, from being called here.
    DocHost() = CDocHost();
    DocHost().isLeader = [this] { return leader; };
    DocHost().isAdmin = [this] { return admin; };
    DocHost().hasDocTab = [this](int view) { return view == openView; };
    DocHost().activateDocTab = [this](int view) { activated = view; };
    DocHost().docModeRelayout = [this] { ++relayouts; };
    DocHost().shareLocalDoc = [this](const QString& path, int, int, int server) {
      shared.push_back(path + (server ? " server" : ""));
      return shareResult;
    };
    // Stands in for the question box and answers at once, so no test waits for a click. The text
    // is recorded before the answer runs, because the answer may itself raise the next question.
    // Plain messages can come without an answer function, hence the check.
    SetAskHook([this](const AskRequest& r, std::function<void(int)> answer) {
      asked.push_back(r.text);
      if (answer) answer(answerWith);
    });
    // This flag outlives a test too. Left set, it would make a later test look as if a shared
    // document were still waiting to be offered.
    PendingShareFlag() = false;
  }
  void TearDown() override {
    // The hook and the callbacks hold a pointer to this fixture, so both are removed before it is
    // destroyed.
    SetAskHook({});
    DocHost() = CDocHost();
    ui1test::ToolkitTest::TearDown();
  }
  // A tree of the list window's size over the recording interface, my
  // account, and a folder with my and another's document beside my top one.
  void Fill(CFileListTree& t, FakeFiles& files, int myAccount = 7) {
    // The size matters to the tests: the x positions they hover and click, such as 250 and 290 for
    // the row buttons, are meant for a tree 330 wide.
    t.resize(330, 520);
    t.SetFileListApi(&files);
    t.SetMyAccountID(myAccount);
    // The folder comes before its two documents because Insert refuses an item whose parent is not
    // in the model yet.
    for (const auto& it : {Item(1, 0, F, "Plans"), Item(2, 1, D, "mine.pdf", 7), Item(3, 1, D, "theirs.pdf", 8),
                           Item(4, 0, D, "top.pdf", 7)})
      ASSERT_NE(t.Model().Insert(it), nullptr);
    // Items 2 and 3 lie inside this folder, and it has to be expanded for them to have rows that
    // RowPoint can aim at.
    t.Model().Find(Id(1))->expanded = true;
  }
  // The row gives the y and the caller gives the x, since the x decides which zone of the row is
  // hit.
  QPoint RowPoint(CFileListTree& t, int id, int x) {
    return QPoint(x, t.RowRect(t.Model().Find(Id(id))).center().y());
  }

  bool leader = true, admin = false;
  // An openView of -1 matches no view number, so hasDocTab says no until a test names a view.
  int openView = -1, activated = 0, relayouts = 0;
  // Every question gets this answer. With IDOK as the default, commands that ask for confirmation
  // go through unless a test sets IDCANCEL.
  int answerWith = IDOK;
  bool shareResult = true;
  std::vector<QString> asked, shared;
};

}  // namespace

// --- list blob -----------------------------------------------------------------

TEST(ListBlob, ParsesGoodRecordsAndStopsAtBrokenOnes) {
  std::vector<BYTE> good;
  AppendGbkListRecord(good, Item(1, 0, F, QStringLiteral("文件夹")));
  AppendGbkListRecord(good, Item(2, 1, D, QStringLiteral("报告.pdf"), 9, 12));
  std::vector<BYTE> badGbk = good;
  {
    // A second record whose name holds bytes that are no GBK.
    ST_DOC_FILE_ITEM it = Item(3, 0, D, "xx");
    std::vector<BYTE> rec;
    AppendGbkListRecord(rec, it);
    rec[52] = 0xFF;
    rec[53] = 0x81;  // a lead byte without its trail
    badGbk.insert(badGbk.end(), rec.begin(), rec.end());
  }
  // A name that looks like a path is kept as plain text, and a name of 300 characters comes out of
  // the round trip with 255.
  std::vector<BYTE> hostile;
  AppendGbkListRecord(hostile, Item(5, 0, D, QStringLiteral("../../etc/passwd")));
  AppendGbkListRecord(hostile, Item(6, 0, D, QString(300, QChar('n'))));
  struct Case {
    const char* what;
    std::vector<BYTE> blob;
    std::size_t cut;  // bytes taken from the end
    std::vector<QString> names;
  } cases[] = {
      {"two good records", good, 0, {QStringLiteral("文件夹"), QStringLiteral("报告.pdf")}},
      {"header cut short", good, good.size() - 52 - 6 - 20, {QStringLiteral("文件夹")}},
      {"name cut short", good, 3, {QStringLiteral("文件夹")}},
      {"empty", {}, 0, {}},
      {"bad GBK kept readable", badGbk, 0, {QStringLiteral("文件夹"), QStringLiteral("报告.pdf"), QStringLiteral("??")}},
      {"hostile names are text only", hostile, 0, {QStringLiteral("../../etc/passwd"), QString(255, QChar('n'))}},
  };
  for (const Case& c : cases) {
    // The first record takes 52 + 6 = 58 bytes, the name being three GBK characters of two bytes.
    // The cut of size - 52 - 6 - 20 leaves 78 bytes: that record and 20 bytes of the next header.
    // A cut of 3 ends inside the second name instead. Either way only the first record is read.
    std::vector<BYTE> blob(c.blob.begin(), c.blob.end() - static_cast<long>(c.cut));
    std::vector<QString> names;
    // Each successful call moves pos to the start of the next record, so the loop needs no length
    // arithmetic of its own and ends at the first record that cannot be read whole.
    std::size_t pos = 0;
    ST_DOC_FILE_ITEM it;
    while (ParseListRecord(blob.data(), blob.size(), pos, it)) names.push_back(it.szName);
    EXPECT_EQ(names, c.names) << c.what;
    // Holds for the broken blobs too: a header or name that is cut short must not carry pos past
    // the end.
    EXPECT_LE(pos, blob.size()) << c.what;
  }
  // Fields land where the record puts them.
  std::size_t pos = 0;
  ST_DOC_FILE_ITEM a, b;
  ASSERT_TRUE(ParseListRecord(good.data(), good.size(), pos, a));
  ASSERT_TRUE(ParseListRecord(good.data(), good.size(), pos, b));
  EXPECT_EQ(b.wId, Id(2));
  EXPECT_EQ(b.wParentId, Id(1));
  // Owner 9 and 12 pages differ from the defaults 7 and 3 in Item, so a value carried over from
  // elsewhere would not pass.
  EXPECT_EQ(b.nOwnerID, 9);
  EXPECT_EQ(b.wPageCount, 12);
  EXPECT_EQ(b.byKind, D);
}

// --- tree model ---------------------------------------------------------------------

TEST(FileListModel, InsertsFoldersFirstThenNamesByCodeUnitAndSkipsOrphans) {
  CFileListModel m;
  struct Step {
    ST_DOC_FILE_ITEM item;
    bool inserted;
  } steps[] = {
      {Item(10, 0, D, "b.pdf"), true},   {Item(11, 0, D, "B.pdf"), true}, {Item(12, 0, F, "zeta"), true},
      {Item(13, 0, F, "alpha"), true},   {Item(14, 20, D, "early.pdf"), false},  // its folder comes later
      {Item(20, 0, F, "late"), true},    {Item(15, 0, D, ""), false},            // no name
      {Item(16, 10, D, "in-a-file"), false},                                     // a file is no folder
  };
  for (const Step& s : steps) EXPECT_EQ(m.Insert(s.item) != nullptr, s.inserted) << s.item.szName.toStdString();
  // Folders come first, then documents, each group by code unit: "B.pdf" stands before "b.pdf"
  // because 0x42 is less than 0x62.
  EXPECT_EQ(Names(m.Root()), (std::vector<QString>{"alpha", "late", "zeta", "B.pdf", "b.pdf"}));
  // Item 14 was refused before its folder 20 arrived, and it is not kept aside for that folder. A
  // list therefore has to name parents before their children.
  EXPECT_EQ(m.Find(Id(14)), nullptr);
}

TEST(FileListModel, MovingAFolderKeepsItsSubtreeAndRemovingForgetsReferences) {
  CFileListModel m;
  for (const auto& it : {Item(1, 0, F, "A"), Item(2, 1, F, "A1"), Item(3, 2, D, "deep.pdf"), Item(4, 0, F, "B")})
    ASSERT_NE(m.Insert(it), nullptr);
  struct Case {
    int id, to;
    bool moved;
  } cases[] = {{1, 2, false}, {1, 1, false}, {3, 4, true}, {1, 4, true}, {99, 4, false}, {4, 3, false}};
  // The cases share one model and build on each other. Moving 1 into its child 2 or into itself is
  // refused, then 3 and 1 go under 4. Id 99 is unknown, and the last target, 3, is a document that
  // by then lies inside 4.
  for (const Case& c : cases) EXPECT_EQ(m.Move(Id(c.id), Id(c.to)), c.moved) << c.id << "->" << c.to;
  // A under B with its child folder; the document moved before stays under B.
  const FileNode* a1 = m.Find(Id(2));
  ASSERT_NE(a1, nullptr);
  EXPECT_EQ(a1->parent, m.Find(Id(1)));
  EXPECT_EQ(m.Find(Id(1))->parent, m.Find(Id(4)));
  EXPECT_EQ(m.Find(Id(3))->parent, m.Find(Id(4)));
  std::vector<FileNode*> gone;
  // The hook is called for each node of the removed subtree, not just for its top: B, A, A1 and
  // the document make the four. This is what lets a holder of node pointers drop them.
  m.SetRemoveHook([&](FileNode* n) { gone.push_back(n); });
  m.Remove(m.Find(Id(4)));
  EXPECT_EQ(gone.size(), 4u) << "the folder and everything in it";
  EXPECT_TRUE(m.Root()->children.empty());
}

TEST(FileListModel, ARecordThatWouldHangANodeBelowItselfIsRefused) {
  // A folder tree A > A1 > A2; then records repeating A's id with a parent at
  // or below A (from a received list and from an "added" notice alike).
  struct Case {
    const char* what;
    ST_DOC_FILE_ITEM repeat;
    bool inserted;
    int parentOfA;  // 0: the root
  } cases[] = {
      {"A under itself", Item(1, 1, F, "A"), false, 0},
      {"A under its child", Item(1, 2, F, "A"), false, 0},
      {"A under its grandchild", Item(1, 3, F, "A"), false, 0},
      {"A as a document under its child", Item(1, 2, D, "A.pdf"), false, 0},
      {"A under another folder: replaced there", Item(1, 9, F, "A"), true, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The same repeat is fed once as part of a received list and once through Insert, as both
    // paths must apply the same rule.
    for (bool viaBlob : {false, true}) {
      CFileListModel m;
      std::vector<BYTE> blob;
      for (const auto& it :
           {Item(9, 0, F, "B"), Item(1, 0, F, "A"), Item(2, 1, F, "A1"), Item(3, 2, F, "A2")})
        AppendGbkListRecord(blob, it);
      if (viaBlob) {
        AppendGbkListRecord(blob, c.repeat);
        // LoadBlob returns how many records were taken: the four of the tree, plus the repeat when
        // it is accepted. A refused record adds nothing and leaves the others in place.
        EXPECT_EQ(m.LoadBlob(blob.data(), blob.size()), c.inserted ? 5 : 4);
      } else {
        ASSERT_EQ(m.LoadBlob(blob.data(), blob.size()), 4);
        EXPECT_EQ(m.Insert(c.repeat) != nullptr, c.inserted);
      }
      const FileNode* a = m.Find(Id(1));
      ASSERT_NE(a, nullptr);
      EXPECT_EQ(a->parent, c.parentOfA ? m.Find(Id(c.parentOfA)) : m.Root());
      // Counts the nodes below the given one at all depths, without the node itself. The lambda
      // calls itself, so it is held in a std::function.
      std::function<int(const FileNode*)> count = [&](const FileNode* n) {
        int k = 0;
        for (const auto& ch : n->children) k += 1 + count(ch.get());
        return k;
      };
      // After a refusal B, A, A1 and A2 are all there, which makes 4. After a replacement just B
      // and the new A are left, which makes 2.
      EXPECT_EQ(count(m.Root()), c.inserted ? 2 : 4);  // the replaced A comes without its old subtree
    }
  }
}

TEST(FileListModel, UniqueFolderNamesAndTargets) {
  CFileListModel m;
  for (int i = 1; i <= 3; ++i) m.Insert(Item(i, 0, F, QStringLiteral("New folder%1").arg(i)));
  // Each step changes the tree, then asks for the next new folder's name.
  struct Step {
    const char* what;
    std::function<void()> change;
    const char* next;
  };
  // The steps run on one model in this order, and the lowest free number is chosen each time.
  // Removing folder 1 frees that number until a subfolder of folder 2 takes the name, so names
  // count across the whole tree and not per level. Then 4 is free again, and a document called
  // "New folder4" does not occupy it.
  const Step steps[] = {
      {"three folders", [] {}, "New folder4"},
      {"a fourth removed again",
       [&] {
         m.Insert(Item(4, 0, F, "New folder4"));
         m.Remove(m.Find(Id(4)));
       },
       "New folder4"},
      {"the first removed", [&] { m.Remove(m.Find(Id(1))); }, "New folder1"},
      {"a subfolder renamed to the free name",
       [&] {
         m.Insert(Item(5, 2, F, "sub"));
         m.Rename(Id(5), "New folder1");
       },
       "New folder4"},
      {"a document of that name is no folder", [&] { m.Insert(Item(6, 0, D, "New folder4")); },
       "New folder4"},
  };
  for (const Step& s : steps) {
    s.change();
    EXPECT_EQ(m.UniqueFolderName("New folder"), s.next) << s.what;
  }
  // Folder 1 was removed in the steps above and has to be back before document 9 can be put into
  // it.
  m.Insert(Item(1, 0, F, "New folder1"));
  m.Insert(Item(9, 1, D, "doc.pdf"));
  // The target for new content is the root when nothing is selected, the containing folder for a
  // document, and the folder itself for a folder.
  EXPECT_EQ(m.TargetFolder(nullptr), m.Root());
  EXPECT_EQ(m.TargetFolder(m.Find(Id(9))), m.Find(Id(1)));
  EXPECT_EQ(m.TargetFolder(m.Find(Id(2))), m.Find(Id(2)));
  EXPECT_EQ(ShortName(QString(16, 'a')), QString(16, 'a'));
  // Sixteen characters are left as they are. This name has 23 and is cut to its first 8, three
  // dots and its last 7, so both the beginning and the end stay recognisable.
  EXPECT_EQ(ShortName("abcdefgh_middle_1234567"), "abcdefgh...1234567");
}

// --- tree commands --------------------------------------------------------------------

TEST_F(FileListTest, RightsDecideWhoRenamesDeletesCutsAndTheCommitChecksAgain) {
  CFileListTree t;
  FakeFiles files;
  Fill(t, files);
  struct Case {
    int id;
    bool admin;
    bool allowed;
  } cases[] = {{2, false, true}, {3, false, false}, {3, true, true}};
  for (const Case& c : cases) {
    admin = c.admin;
    asked.clear();
    t.Select(t.Model().Find(Id(c.id)));
    // Without the reset, the delete sent for the first case would hold back the allowed one in the
    // third, as the loop takes far less than a second.
    t.ResetDeleteGuard();
    t.OnDelete();
    EXPECT_EQ(files.Take(), c.allowed ? std::vector<QString>{"delete " + QString::number(c.id)} : std::vector<QString>{})
        << c.id << c.admin;
    if (!c.allowed) {
      EXPECT_EQ(asked, std::vector<QString>{GetLangText(2533)});
    }
  }
  // A second confirmed delete within a second is refused; after it, allowed.
  admin = false;
  t.ResetDeleteGuard();
  // The tree reads the time through this variable, so the steps set exact milliseconds instead of
  // waiting. A delete 999 ms after the last sent one is refused, and at 1000 ms it is allowed. The
  // refused try at 5999 does not restart the wait, or the one at 6000 would fail.
  qint64 now = 5000;
  t.SetClock([&now] { return now; });
  t.Select(t.Model().Find(Id(2)));
  struct Step {
    qint64 at;
    bool sent;
  } steps[] = {{5000, true}, {5999, false}, {6000, true}, {6999, false}};
  for (const Step& s : steps) {
    now = s.at;
    asked.clear();
    t.OnDelete();
    EXPECT_EQ(files.Take().size(), s.sent ? 1u : 0u) << s.at;
    if (!s.sent) {
      EXPECT_EQ(asked.back(), GetLangText(3271)) << s.at;
    }
  }
  // A non-empty folder is not deleted, silently.
  admin = true;
  t.ResetDeleteGuard();
  t.Select(t.Model().Find(Id(1)));
  t.OnDelete();
  EXPECT_TRUE(files.Take().empty());
  // Cut and paste: the paste re-checks the rights.
  admin = false;
  t.Select(t.Model().Find(Id(3)));
  t.OnCut();
  // Another's document is refused at the cut already, so nothing is left for a later paste.
  EXPECT_EQ(t.CutItem(), nullptr);
  t.Select(t.Model().Find(Id(2)));
  t.OnCut();
  ASSERT_EQ(t.CutItem(), t.Model().Find(Id(2)));
  // The selection decides where the paste goes. With the root selected the move is sent with the
  // all-zero id, recorded as 0.
  t.Select(t.Model().Root());
  t.OnPaste();
  EXPECT_EQ(files.Take(), std::vector<QString>{"move 2 0"});
  t.OnPaste();
  EXPECT_TRUE(files.Take().empty()) << "nothing cut any more";
}

TEST_F(FileListTest, RenameThroughTheEditorAndThroughCaptionEditing) {
  CFileListTree t;
  CDlgTreeEditStand editor;
  t.SetEditor(&editor);
  FakeFiles files;
  Fill(t, files);
  FileNode* mine = t.Model().Find(Id(2));
  struct Case {
    const char* text;
    bool sent;
  } cases[] = {{"MINE.PDF", false}, {"", false}, {"renamed.pdf", true}};
  // The editor treats a change of case alone as no change and drops an empty name. In both cases
  // the editing state still has to end, with nothing sent. CommitCaptionEdit further down does
  // send the case-only change.
  for (const Case& c : cases) {
    t.Select(mine);
    t.OnRename();
    ASSERT_EQ(mine->rec.bEditing, 1);
    editor.Edit()->setText(c.text);
    t.OnEditEnd(1);
    EXPECT_EQ(mine->rec.bEditing, 0);
    EXPECT_EQ(files.Take(), c.sent ? std::vector<QString>{QString("rename 2 ") + c.text} : std::vector<QString>{})
        << c.text;
  }
  // Caption editing sends a case-only change; somebody else's item is refused.
  t.CommitCaptionEdit(mine, "MINE.PDF");
  EXPECT_EQ(files.Take(), std::vector<QString>{"rename 2 MINE.PDF"});
  t.CommitCaptionEdit(t.Model().Find(Id(3)), "x.pdf");
  EXPECT_TRUE(files.Take().empty());
  EXPECT_EQ(asked.back(), GetLangText(2551));
  // In meeting mode 1 only an administrator or presenter renames.
  g_nConfMode = 1;
  leader = false;
  t.CommitCaptionEdit(mine, "y.pdf");
  EXPECT_TRUE(files.Take().empty());
  g_nConfMode = 0;
}

TEST_F(FileListTest, HoverZonesClicksAndBatchDelete) {
  CFileListTree t;
  FakeFiles files;
  Fill(t, files);
  // Zones: rename and delete only on my rows; the root's refresh for all.
  struct Case {
    int id;
    int x;
    BYTE zone;
  } cases[] = {{2, 250, 3}, {2, 290, 2}, {3, 250, 1}, {3, 290, 1}, {2, 100, 1}};
  // Zone 1 is the plain row, zones 3 and 2 are the button areas at x 250 and x 290. On another's
  // document the same two positions give 1, so a click there cannot reach a button.
  for (const Case& c : cases) {
    t.HoverAt(RowPoint(t, c.id, c.x));
    EXPECT_EQ(t.Model().Find(Id(c.id))->rec.byHoverZone, c.zone) << c.id << " at " << c.x;
  }
  t.HoverAt(QPoint(280, t.RowRect(t.Model().Root()).center().y()));
  EXPECT_EQ(t.Model().Root()->rec.byHoverZone, 2);
  t.ClickAt(QPoint(280, t.RowRect(t.Model().Root()).center().y()));
  EXPECT_EQ(files.Take(), std::vector<QString>{"reload"});
  // Batch: marked rows go after one question; somebody else's stays.
  admin = false;
  t.SetCheckMode(true);
  for (int id : {2, 3, 4}) t.ClickAt(RowPoint(t, id, 100));
  t.ClickAt(RowPoint(t, 1, 100));  // folders are not marked
  // Marking does not look at the owner, so another's document 3 is among the three. The right is
  // checked later, in DeleteMarked.
  EXPECT_EQ(t.Marked().size(), 3u);
  bool deleted = false;
  EXPECT_EQ(t.DeleteMarked([&] { deleted = true; }), 1);
  EXPECT_TRUE(deleted);
  EXPECT_EQ(files.Take(), (std::vector<QString>{"delete 2", "delete 4"}));
  // The fake component reports nothing back, so the missing row shows that DeleteMarked takes the
  // deleted items out of the model itself.
  EXPECT_EQ(t.Model().Find(Id(2)), nullptr);
  EXPECT_NE(t.Model().Find(Id(3)), nullptr);
}

// An empty list read on request says the disk is empty (result 5); the same
// list read again after a re-login clears the tree without a word.
TEST_F(FileListTest, AnEmptyListIsToldUnlessItIsTheReReadAfterALogin) {
  struct Results : IFileListMsgResult {
    void OnFileListResult(int value, int) override { told.push_back(value); }
    std::vector<int> told;
  };
  struct Case {
    const char* what;
    void (CFileListTree::*deliver)(const BYTE*, int);
    std::vector<int> told;
  } cases[] = {{"a list asked for", &CFileListTree::OnFileList, {5}},
               {"the re-read after a re-login", &CFileListTree::OnFileListReread, {}}};
  for (const Case& c : cases) {
    CFileListTree t;
    FakeFiles files;
    Results results;
    Fill(t, files);
    t.SetResultHandler(&results);
    (t.*c.deliver)(nullptr, 0);
    // Runs whatever is still queued before the results are compared, so an empty record in the
    // second case means that nothing was told, not that it is still on its way.
    QCoreApplication::processEvents();
    EXPECT_EQ(t.Model().VisibleRows().size(), 1u) << c.what;  // the root alone
    EXPECT_EQ(results.told, c.told) << c.what;
  }
}

TEST_F(FileListTest, OpenBringsAnOpenDocumentForwardElseOpensItForEveryone) {
  CFileListTree t;
  FakeFiles files;
  // With account 0 neither owner 7 nor owner 8 is me, so opening a document does not depend on
  // owning it.
  Fill(t, files, 0);
  // Two things make the document count as open: the component names view 9 for it, and the host
  // has a tab for view 9. The tab is then brought forward and no open command is sent.
  files.openDoc = Id(4);
  openView = 9;
  EXPECT_TRUE(t.OpenDoc(&t.Model().Find(Id(4))->rec));
  EXPECT_EQ(activated, 9);
  EXPECT_TRUE(files.Take().empty());
  EXPECT_TRUE(t.OpenDoc(&t.Model().Find(Id(2))->rec));
  EXPECT_EQ(files.Take(), std::vector<QString>{"open 2 0"});
  // One relayout for the document really opened; bringing the tab of document 4 forward asked for
  // none.
  EXPECT_EQ(relayouts, 1);
  EXPECT_FALSE(t.OpenDoc(&t.Model().Find(Id(1))->rec)) << "a folder";
  // Double click: the presenter opens, others get the tip.
  leader = false;
  t.DoubleClickAt(RowPoint(t, 2, 100));
  EXPECT_TRUE(files.Take().empty());
  EXPECT_EQ(t.TipText(), GetLangText(3196));
}

// --- notifications ------------------------------------------------------------------------

TEST_F(FileListTest, NotificationsDrainOneATickInOrderWithRefusalsFirst) {
  CDlgFileList list;
  list.SetPendingDocName(QStringLiteral("quarterly-report-2026-final"));
  auto push = [&](int code, int stat, const QString& text, bool front = false) {
    auto m = std::make_shared<kz::views::ST_DOC_MSG>();
    m->code = code;
    m->msgStat = stat;
    m->msg = text;
    list.PushDocMsg(m, front);
  };
  push(0, 0, "0%");
  push(1, 0, "40%");
  push(7, 0, "refused", true);
  // The test takes the notices by hand, one per call. No events are processed between these calls,
  // so the window's own drain timer cannot take one in between.
  EXPECT_TRUE(list.DrainOne());
  EXPECT_EQ(asked, std::vector<QString>{"refused"}) << "code 7 overtakes the queue";
  EXPECT_TRUE(list.DrainOne());
  EXPECT_TRUE(list.ProgressShown());
  EXPECT_TRUE(list.DrainOne());
  // The line is the document name, cut by TruncateString with 18, then a colon, two spaces and the
  // notice's text.
  EXPECT_TRUE(list.ProgressText().endsWith(":  40%"));
  EXPECT_TRUE(list.ProgressText().startsWith(TruncateString("quarterly-report-2026-final", 18)));
  // The end of an upload drops the upload's late progress still queued; the
  // conversion's notices behind it stay.
  push(2, 0, "");
  push(1, 0, "late progress");
  push(8, 4, "done");
  // The queue holds codes 2, 1 and 8. Handling code 2 hides the progress line and throws out the
  // waiting code 1, which would show the line again. Code 8 belongs to the conversion and is the
  // one left.
  EXPECT_TRUE(list.DrainOne());
  EXPECT_FALSE(list.ProgressShown());
  EXPECT_EQ(list.QueuedCount(), 1u);
  EXPECT_TRUE(list.DrainOne());
  EXPECT_FALSE(list.ProgressShown());
  EXPECT_FALSE(list.DrainOne());
  // Local conversion failed: an account user's upload is retried by the server;
  // a refused retry ends the upload.
  list.SetUploadMode(0);
  list.SetLocalPath("/tmp/a.docx");
  g_bAccountUser = true;
  push(4, 1, "failed");
  list.DrainOne();
  EXPECT_EQ(shared, std::vector<QString>{"/tmp/a.docx server"});
  EXPECT_EQ(list.ServerRetry(), 1);
  g_bAccountUser = false;
  asked.clear();
  push(4, 1, "failed");
  list.DrainOne();
  // No second share was started, so the list still holds the one from the retry, and the failure
  // is told instead.
  EXPECT_EQ(shared.size(), 1u);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_TRUE(asked[0].startsWith(GetLangText(3310)));
  g_bAccountUser = true;
  // Code 10 asks once per upload.
  asked.clear();
  answerWith = IDCANCEL;
  push(10, 0, "");
  push(10, 0, "");
  list.DrainOne();
  list.DrainOne();
  // The second notice of code 10 is handled without a question, even though the first was answered
  // with cancel. ClearUploadFlags forgets that the question was asked, so the notice after it asks
  // again.
  EXPECT_EQ(asked.size(), 1u);
  list.ClearUploadFlags();
  push(10, 0, "");
  list.DrainOne();
  EXPECT_EQ(asked.size(), 2u);

  // Nothing waiting, no drain timer; notices pushed from the component's
  // thread are drained without a call, and the timer stops after them.
  QCoreApplication::processEvents();
  ASSERT_TRUE(ui1test::WaitFor([&] { return !list.IsDraining(); }));
  // Only the pushing happens on the other thread. It is joined before the test goes on, and
  // WaitFor then runs the events of this thread, where the notices are handled.
  std::thread([&] {
    push(1, 0, "10%");
    push(1, 0, "20%");
  }).join();
  ASSERT_TRUE(ui1test::WaitFor([&] { return list.QueuedCount() == 0; }));
  EXPECT_TRUE(list.ProgressText().endsWith(":  20%"));
  EXPECT_TRUE(ui1test::WaitFor([&] { return !list.IsDraining(); }));
}

TEST_F(FileListTest, AConvertedSharedDocumentIsOfferedOnceThePresenterHasItsListEntry) {
  CDlgFileList list;
  FakeFiles files;
  list.SetFileListApi(&files, 1);
  list.SetUploadMode(1);
  leader = false;
  // The component's notice of the new item asks for the share prompt.
  ST_DOC_FILE_ITEM it = Item(5, 0, D, "share.pdf");
  // The flag marks the item as one to be offered for sharing; with it, ApplyAdded raises the
  // pending flag. The list entry further down comes with the flag at 0 and is matched to the
  // waiting item all the same.
  it.byDocFlag = 1;
  list.Tree()->ApplyAdded(it);
  EXPECT_TRUE(PendingShareFlag());
  auto m = std::make_shared<kz::views::ST_DOC_MSG>();
  m->code = 8;
  m->msgStat = 4;
  list.PushDocMsg(m, false);
  list.DrainOne();
  EXPECT_TRUE(list.ShareQuestionPending());
  // The question waits for two things, the presenter role and the item's entry in a loaded list.
  // Each tick returns false while one of them is missing, and the ticks here bring them in one at
  // a time.
  EXPECT_FALSE(list.ShareQuestionTick()) << "not presenter";
  leader = true;
  EXPECT_FALSE(list.ShareQuestionTick()) << "the list has not named it yet";
  std::vector<BYTE> blob;
  it.byDocFlag = 0;
  it.wPageCount = 4;
  AppendGbkListRecord(blob, it);
  list.Tree()->LoadList(blob, true);
  EXPECT_FALSE(PendingShareFlag());
  EXPECT_TRUE(list.ShareQuestionTick());
  EXPECT_EQ(asked.back(), GetLangText(3367));
  // Nothing was taken earlier, so this covers the whole test: one reload, and one open for
  // everyone after the question was answered with OK.
  EXPECT_EQ(files.Take(), (std::vector<QString>{"reload", "open 5 0"}));
  // The 4 comes from the list entry. The earlier notice carried the default of 3, so the waiting
  // item must take its page count from the list.
  EXPECT_EQ(PendingShare().wPageCount, 4);
}

// --- preview ---------------------------------------------------------------------------------

TEST_F(FileListTest, PreviewPagesByIdPollAtMostTwentyTimesAndPagingStaysInRange) {
  QTemporaryDir dir;
  CDlgFileList list;
  FakeFiles files;
  list.SetFileListApi(&files, 1);
  list.SetMyAccountID(7);
  // Page images are looked for in this folder, so the test decides which pages have arrived by
  // saving files there.
  list.Tree()->SetPageFolder(dir.path());
  list.Tree()->resize(330, 520);
  // The first showing reloads the list; the service's answer fills it.
  list.ShowDlg();
  EXPECT_EQ(files.Take(), std::vector<QString>{"reload"});
  list.Tree()->Model().Insert(Item(2, 0, D, "mine.pdf", 7, 3));
  // Choosing my document previews page 1; the image is not there yet.
  list.Tree()->ClickAt(QPoint(100, list.Tree()->RowRect(list.Tree()->Model().Find(Id(2))).center().y()));
  EXPECT_EQ(list.PreviewCount(), 3);
  EXPECT_TRUE(list.PreviewPath().startsWith(dir.path()));
  EXPECT_TRUE(list.PreviewPath().endsWith("_1.png"));
  EXPECT_EQ(files.Take(), (std::vector<QString>{"open 2 1", "page 2 1"}));
  // Each poll stands for one tick of the 200 ms timer while it runs.
  for (int i = 0; i < 30 && list.PollRunning(); ++i) list.PollPreview();
  EXPECT_FALSE(list.PollRunning());
  EXPECT_EQ(files.Take().size(), 20u) << "at most 20 retries";
  // Paging: "<<" on page 1 does nothing; ">>" fetches page 2 by id.
  list.OnCommand(1290);
  EXPECT_EQ(list.PreviewPage(), 1);
  EXPECT_TRUE(files.Take().empty());
  QImage page(64, 48, QImage::Format_RGB32);
  page.fill(Qt::red);
  // The index here counts from 0 while the preview's page counts from 1, so index 1 is the file of
  // page 2. It is saved before paging, which is why showing page 2 sends no request.
  const QString p2 = list.Tree()->GetPreviewImagePath(1);
  ASSERT_TRUE(page.save(p2));
  list.OnCommand(1291);
  EXPECT_EQ(list.PreviewPage(), 2);
  EXPECT_EQ(list.PreviewPath(), p2);
  EXPECT_TRUE(files.Take().empty()) << "the page is there already";
  ASSERT_NE(list.PreviewButton()->Image(), nullptr);
  EXPECT_EQ(list.PreviewButton()->Image()->pixelColor(1, 1), QColor(Qt::red));
  list.OnCommand(1291);
  list.OnCommand(1291);
  EXPECT_EQ(list.PreviewPage(), 3);
  list.OnCommand(1291);
  EXPECT_EQ(list.PreviewPage(), 3) << "not beyond the count";
  // The document is deleted: its page leaves the preview.
  list.OnCommand(1290);
  ASSERT_NE(list.PreviewButton()->Image(), nullptr);
  list.Tree()->RemoveItemById(Id(2));
  EXPECT_EQ(list.PreviewButton()->Image(), nullptr);
}

// The preview pane shows the chosen document's page under that document's
// count, or nothing while the page is on its way: never another document's
// page. A deleted previewed document takes its count along.
TEST_F(FileListTest, ThePreviewShowsOnlyTheChosenDocumentsPageUnderItsCount) {
  QTemporaryDir dir;
  CDlgFileList list;
  FakeFiles files;
  list.SetFileListApi(&files, 1);
  list.SetMyAccountID(7);
  list.Tree()->SetPageFolder(dir.path());
  list.Tree()->resize(330, 520);
  list.ShowDlg();
  list.Tree()->Model().Insert(Item(2, 0, D, "a-plan.pdf", 7, 2));
  list.Tree()->Model().Insert(Item(3, 0, D, "b-photo.png", 7, 1));
  auto click = [&](int id) {
    list.Tree()->ClickAt(QPoint(100, list.Tree()->RowRect(list.Tree()->Model().Find(Id(id))).center().y()));
  };
  // An empty pane gives an invalid colour, which equals QColor(). Comparing with that checks that
  // no picture is shown.
  auto shown = [&]() -> QColor {
    const QImage* img = list.PreviewButton()->Image();
    return img ? img->pixelColor(1, 1) : QColor();
  };
  click(3);
  QImage photo(64, 48, QImage::Format_RGB32);
  photo.fill(Qt::green);
  // The file is written to the very path the preview is waiting for, and the next poll finds and
  // shows it.
  ASSERT_TRUE(photo.save(list.PreviewPath()));
  list.PollPreview();
  ASSERT_EQ(shown(), QColor(Qt::green));
  EXPECT_EQ(list.PreviewCountText(), "/ 1");

  click(2);
  EXPECT_EQ(list.PreviewCountText(), "/ 2");
  // The count changes at the click, while the picture goes at once because the new page has not
  // arrived. The texts after << here describe what went wrong when the check fails, not what is
  // expected.
  EXPECT_EQ(shown(), QColor()) << "the picture's page stands under the PDF's count";
  list.Tree()->RemoveItemById(Id(2));
  EXPECT_EQ(shown(), QColor());
  EXPECT_EQ(list.PreviewCountText(), "/ 1") << "the deleted PDF's count stays";
  EXPECT_EQ(list.PreviewPage(), 1);
  EXPECT_FALSE(list.PollRunning()) << "polling for a deleted document's page";

  // The picture's file is still in the folder, so it shows straight from the click without a poll.
  click(3);
  EXPECT_EQ(shown(), QColor(Qt::green));
  EXPECT_EQ(list.PreviewCountText(), "/ 1");
}

// The list window as a user sees it: a long list gets its scroll bar, which
// scrolls the tree; in batch delete a row looks marked exactly while it is
// marked (the row clicked last included); a portrait page keeps its shape in
// the preview; the question for one marked item reads right.
TEST_F(FileListTest, ScrollBarMarksAsTheyAreAndThePreviewKeepsThePageShape) {
  QTemporaryDir dir;
  CDlgFileList list;
  FakeFiles files;
  list.SetFileListApi(&files, 1);
  list.SetMyAccountID(7);
  admin = true;
  list.ShowDlg();
  CFileListTree& t = *list.Tree();
  t.SetPageFolder(dir.path());
  t.ApplyAdded(Item(1, 0, D, "short.pdf"));
  ASSERT_TRUE(ui1test::WaitFor([&] { return t.Marked().empty() && !t.Model().Root()->children.empty(); }));
  // The condition is never true, so this simply lets events run for 300 ms. The check that the bar
  // is hidden would mean little before the layout timer had its turn.
  ui1test::WaitFor([] { return false; }, 300);  // timer 111
  EXPECT_TRUE(list.ScrollBar()->isHidden()) << "two rows fit";
  EXPECT_EQ(t.width(), 328);
  for (int i = 2; i <= 20; ++i)
    t.ApplyAdded(Item(i, 0, D, QStringLiteral("doc%1.pdf").arg(i, 2, 10, QChar('0'))));
  ASSERT_TRUE(ui1test::WaitFor([&] { return !list.ScrollBar()->isHidden(); }));
  // The bar starts at 316 and is 14 wide, ending at the window's 330. The tree gives up exactly
  // those 14, from 328 to 314.
  EXPECT_EQ(list.ScrollBar()->geometry(), QRect(316, 30, 14, 520));
  EXPECT_EQ(t.width(), 314) << "the tree makes room for the bar";
  list.ScrollBar()->SetScrollPos(3);
  // The signal is sent by hand, as a drag would send it. The second value is a position for
  // SB_THUMBPOSITION; the line and page steps work from the current position and are sent with 0.
  emit list.ScrollBar()->scrolled(SB_THUMBPOSITION, 3);
  EXPECT_EQ(t.FirstVisibleRow(), 3);
  emit list.ScrollBar()->scrolled(SB_LINEDOWN, 0);
  EXPECT_EQ(t.FirstVisibleRow(), 4);
  emit list.ScrollBar()->scrolled(SB_PAGEDOWN, 0);
  // Twenty documents and the root make 21 rows. A height of 520 holds 14 whole rows of 36, so the
  // last possible first row is 21 - 14 = 7, where a page down from 4 has to stop.
  EXPECT_EQ(t.FirstVisibleRow(), 21 - 520 / 36) << "not beyond the last row";
  EXPECT_EQ(list.ScrollBar()->GetScrollPos(), t.FirstVisibleRow());
  emit list.ScrollBar()->scrolled(SB_PAGEUP, 0);
  emit list.ScrollBar()->scrolled(SB_PAGEUP, 0);
  EXPECT_EQ(t.FirstVisibleRow(), 0);

  // Batch delete: marking and unmarking the same row.
  list.SetBatchDelete(true);
  const FileNode* row = t.Model().Find(Id(2));
  const QPoint at(100, t.RowRect(row).center().y());
  // Samples the row's background near its left edge. Grey stands for marked and white for
  // unmarked, even on the selected row.
  auto fill = [&] { return ui1test::Render(&t).pixelColor(5, at.y()); };
  t.ClickAt(at);
  EXPECT_EQ(fill(), QColor(0xE5, 0xE5, 0xE5)) << "marked";
  t.ClickAt(at);
  EXPECT_TRUE(t.Marked().empty());
  EXPECT_EQ(t.Selected(), row) << "the row clicked last is the selected one";
  EXPECT_EQ(fill(), QColor(Qt::white)) << "unmarked, it looks unmarked";
  t.ClickAt(at);
  t.DeleteMarked();
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked.back(), GetLangText(8855));
  // The positions are asked for again because the delete before took a row away and the rows below
  // it moved up.
  t.ClickAt(QPoint(100, t.RowRect(t.Model().Find(Id(3))).center().y()));
  t.ClickAt(QPoint(100, t.RowRect(t.Model().Find(Id(4))).center().y()));
  t.DeleteMarked();
  EXPECT_EQ(asked.back(), FormatLangText(3394, {"2"}));
  list.SetBatchDelete(false);

  // A portrait page (1:1.41) in the 410 x 389 pane: drawn 1:1.41, centred.
  QImage page(595, 842, QImage::Format_RGB32);
  page.fill(QColor(0, 51, 230));
  const QString path = dir.filePath("page.png");
  ASSERT_TRUE(page.save(path));
  list.ShowPreviewImage(path);
  const QImage shown = ui1test::Render(list.PreviewButton());
  // Starts empty and grows to the bounding box of the blue pixels, which is the area the page was
  // drawn in. The colour is matched with a tolerance because scaling can blend pixels.
  QRect blue;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x)
      if (ui1test::Near(shown.pixelColor(x, y), QColor(0, 51, 230), 30)) blue |= QRect(x, y, 1, 1);
  EXPECT_EQ(blue.height(), 389);
  // The pane's height is the limit: at 389 high, the width is 389 * 595 / 842, about 274, well
  // inside 410. Centring puts the middle at 410 / 2 = 205. The 2 pixels allow for rounding.
  EXPECT_NEAR(blue.width(), 389 * 595 / 842, 2);
  EXPECT_NEAR(blue.center().x(), 205, 2);
}

// The tip a click on somebody else's document gives: drawn on its skin, gone
// by itself after a moment, and gone with the list window.
TEST_F(FileListTest, TheTipIsSkinnedAndGoesByItselfAndWithTheWindow) {
  CDlgFileList list;
  FakeFiles files;
  list.SetFileListApi(&files, 1);
  list.SetMyAccountID(7);
  list.ShowDlg();
  CFileListTree& t = *list.Tree();
  t.Model().Insert(Item(3, 0, D, "theirs.pdf", 8));
  const QPoint theirs(100, t.RowRect(t.Model().Find(Id(3))).center().y());
  t.ClickAt(theirs);
  ASSERT_TRUE(ui1test::WaitFor([&] { return t.Tip() != nullptr && t.Tip()->isVisible(); }));
  EXPECT_EQ(t.Tip()->height(), 45);
  const QImage face = t.Tip()->Surface();
  ASSERT_FALSE(face.isNull());
  const QColor middle = face.pixelColor(face.width() / 2, 4);
  // A missing skin would leave the surface transparent or black, so a visible and fairly light
  // pixel tells that it was drawn.
  EXPECT_GT(middle.alpha(), 0) << "the tip has its skin";
  EXPECT_GT(middle.lightness(), 100) << "the tip is no black box";
  EXPECT_TRUE(ui1test::WaitFor([&] { return !t.Tip()->isVisible(); }, 10000)) << "the tip goes by itself";
  // Clears the selection so that the second click chooses the row afresh and brings the tip back.
  t.Select(nullptr);
  t.ClickAt(theirs);
  ASSERT_TRUE(ui1test::WaitFor([&] { return t.Tip()->isVisible(); }));
  list.OnCommand(1036);  // the list's close button
  EXPECT_FALSE(t.Tip()->isVisible()) << "the tip does not outlive its window";
}

// --- contact sheet ------------------------------------------------------------------------------

TEST_F(FileListTest, ContactSheetOfTheListWindowAndTheUploadBox) {
  CDlgFileList list;
  FakeFiles files;
  list.SetFileListApi(&files, 1);
  list.SetMyAccountID(7);
  admin = true;
  list.ShowDlg();
  list.UpdateManageRight();
  CFileListTree& t = *list.Tree();
  for (const auto& it : {Item(1, 0, F, QStringLiteral("项目资料")), Item(2, 1, D, QStringLiteral("季度报告.pdf"), 7, 12),
                         Item(3, 1, D, "a-very-long-document-name-indeed.pptx", 8), Item(5, 1, F, "Empty"),
                         Item(4, 0, D, "Whiteboard notes.pdf", 7)})
    t.Model().Insert(it);
  t.Model().Find(Id(1))->expanded = true;
  QTemporaryDir dir;
  t.SetPageFolder(dir.path());
  QImage page(410, 300, QImage::Format_RGB32);
  page.fill(Qt::white);
  {
    QPainter p(&page);
    p.fillRect(20, 20, 370, 40, QColor(51, 134, 237));
    p.fillRect(20, 80, 250, 12, QColor(200, 200, 200));
    p.fillRect(20, 100, 300, 12, QColor(200, 200, 200));
  }
  t.ClickAt(QPoint(100, t.RowRect(t.Model().Find(Id(2))).center().y()));
  // The click comes first, since it chooses the document whose page path is then asked for. The
  // image is saved there, and the poll after it picks it up before the window is drawn.
  page.save(t.GetPreviewImagePath(0));
  list.PollPreview();
  t.HoverAt(QPoint(290, t.RowRect(t.Model().Find(Id(2))).center().y()));
  list.SetPendingDocName("季度报告");
  list.ShowProgress("45%");
  const QImage listImg = ui1test::Render(&list);
  CDlgFileLocalUpInfo box;
  box.Create(nullptr);
  box.SetInfoText(FormatLangText(3364, {"季度报告.docx"}));
  const QImage boxImg = ui1test::Render(&box);
  list.SetBatchDelete(true);
  t.ClickAt(QPoint(100, t.RowRect(t.Model().Find(Id(2))).center().y()));
  t.ClickAt(QPoint(100, t.RowRect(t.Model().Find(Id(4))).center().y()));
  const QImage batchImg = ui1test::Render(&list).copy(0, 0, 340, 647);
  // The 64 are four gaps of 16: one before the first picture and one after each of the three. The
  // 48 added to the height are the top gap and room for the label below.
  const int W = listImg.width() + boxImg.width() + batchImg.width() + 64;
  QImage sheet(W, std::max(listImg.height(), boxImg.height()) + 48, QImage::Format_RGB32);
  sheet.fill(QColor(0xF4, 0xF6, 0xF9));
  QPainter p(&sheet);
  p.setFont(g_fontDefault);
  int x = 16;
  // The type is spelled out on the first entry so that the list's element type can be deduced; the
  // others can then be plain braces.
  for (const auto& [img, label] : {std::pair<QImage, QString>{listImg, "document list: tree, preview, progress"},
                                   {batchImg, "batch delete: two rows marked"},
                                   {boxImg, "upload box"}}) {
    p.drawImage(x, 16, img);
    p.setPen(QColor(0x33, 0x33, 0x33));
    p.drawText(x, 16 + img.height() + 16, label);
    x += img.width() + 16;
  }
  p.end();
  const QString path = QStringLiteral(KZ_BINARY_DIR "/contact_sheet_filelist.png");
  ASSERT_TRUE(sheet.save(path));
  EXPECT_GT(listImg.width(), 700);
}

// The boxes that tell upload and conversion failures, in the three languages.
TEST_F(FileListTest, ContactSheetOfTheFailureMessagesInEveryLanguage) {
  const int texts[] = {3310, 8810, 8813, 8816, 8828, 8831, 8834};
  std::vector<QImage> columns;
  for (int lang : {LANGUAGE_SIMPLIFIED_CHINESE, LANGUAGE_ENGLISH, LANGUAGE_TRADITIONAL_CHINESE}) {
    g_ConfigManger.SetLanguage(lang);
    std::vector<QImage> cells;
    for (int t : texts) {
      CDlgPopMsg box(GetLangText(1), GetLangText(t), 0, 0, nullptr, false);
      box.Create();
      // Both timers are stopped before drawing so that a tick cannot change the box while its
      // picture is taken.
      box.KillTimer(TIMER_POPMSG_SHOW);
      box.KillTimer(TIMER_POPMSG_COUNTDOWN);
      cells.push_back(ui1test::Render(&box));
    }
    // A column is as wide as its widest box and as high as all of them together, with 8 pixels
    // after each, so no box is cut whatever the length of its text in that language.
    int w = 0, h = 0;
    for (const QImage& c : cells) {
      w = std::max(w, c.width());
      h += c.height() + 8;
    }
    QImage col(w, h, QImage::Format_RGB32);
    col.fill(QColor(0xF4, 0xF6, 0xF9));
    QPainter p(&col);
    int y = 0;
    for (const QImage& c : cells) {
      p.drawImage(0, y, c);
      y += c.height() + 8;
    }
    columns.push_back(col);
  }
  // The language is a global setting, and later tests compare against texts looked up at run time,
  // so it is put back before the sheet is assembled.
  g_ConfigManger.SetLanguage(LANGUAGE_SIMPLIFIED_CHINESE);
  int w = 0, h = 0;
  for (const QImage& c : columns) {
    w += c.width() + 16;
    h = std::max(h, c.height());
  }
  QImage sheet(w, h, QImage::Format_RGB32);
  sheet.fill(Qt::white);
  QPainter p(&sheet);
  int x = 0;
  for (const QImage& c : columns) {
    p.drawImage(x, 0, c);
    x += c.width() + 16;
  }
  p.end();
  ASSERT_TRUE(sheet.save(QStringLiteral(KZ_BINARY_DIR "/contact_sheet_doc_messages.png")));
}

TEST_F(FileListTest, ConversionNoticesDriveTheProgressLineTheUploadBoxAndTheMessages) {
  // Before: the upload mode, whether a retry by the server runs, whether the
  // progress line shows, whether the user hid the upload box. One notice,
  // then what was asked, whether the line and the box show, the box's text.
  struct Case {
    const char* what;
    int mode;
    bool retry, progress, hiddenByUser;
    int code, stat;
    std::vector<QString> asked;
    bool progressAfter, boxAfter;
    QString boxText;
  } cases[] = {
      {"busy server on a retry", 0, true, false, false, 8, 6, {GetLangText(3310)}, false, false, ""},
      {"busy server", 0, false, false, false, 8, 6, {GetLangText(3361)}, false, false, ""},
      {"conversion failed", 1, false, true, false, 8, 5, {GetLangText(3310)}, true, false, ""},
      {"no pages: told, and the upload ends",
       1,
       false,
       true,
       false,
       8,
       9,
       {GetLangText(3310)},
       false,
       false,
       ""},
      {"failed at the server: told, and the upload ends",
       0,
       false,
       true,
       false,
       8,
       8,
       {GetLangText(3310)},
       false,
       false,
       ""},
      {"failed here without a server retry: told",
       1,
       false,
       true,
       false,
       4,
       3,
       {GetLangText(3310)},
       false,
       false,
       ""},
      {"a refused upload: its text, and the upload ends",
       1,
       false,
       true,
       false,
       7,
       0,
       {"1/3"},
       false,
       false,
       ""},
      {"first progress of a share shows the box", 1, false, false, false, 8, 2, {}, true, true, "1/3"},
      {"the box stays hidden once the user hid it", 1, false, false, true, 8, 2, {}, true, false, "1/3"},
      {"later progress: the line's text only", 1, false, true, false, 8, 2, {}, true, false, "1/3"},
      {"disk upload: no box", 0, false, false, false, 8, 1, {}, true, false, ""},
      {"cancel asked by the component", 0, false, true, false, 3, 1, {GetLangText(3121)}, true, false, ""},
      {"unknown code", 0, false, true, false, 42, 0, {}, true, false, ""},
  };
  g_bAccountUser = true;
  for (const Case& c : cases) {
    CDlgFileList list;
    CDlgFileLocalUpInfo box;
    box.Create(nullptr);
    box.SetInfoText("");
    list.SetLocalUp(&box);
    // Mode 0, the path and the account user are what turns a notice of code 4 into a server retry.
    // The case's own mode is set after that, or the retry could not be brought about for it.
    list.SetUploadMode(0);
    list.SetLocalPath("/tmp/a.docx");
    if (c.retry) {
      auto m = std::make_shared<kz::views::ST_DOC_MSG>();
      m->code = 4;
      list.PushDocMsg(m, false);
      list.DrainOne();
      ASSERT_EQ(list.ServerRetry(), 1) << c.what;
    }
    list.SetUploadMode(c.mode);
    if (c.progress) list.ShowProgress("0%");
    if (c.hiddenByUser) {
      box.ShowDlg();
      for (QAbstractButton* b : box.findChildren<QAbstractButton*>())
        if (kz::ui::GetControlId(b) == 1230) b->click();
      ASSERT_TRUE(box.IsHiddenByUser()) << c.what;
    }
    // The preparation may have asked something already; clearing here leaves just what the tested
    // notice asks.
    asked.clear();
    auto m = std::make_shared<kz::views::ST_DOC_MSG>();
    m->code = c.code;
    m->msgStat = c.stat;
    // Every notice carries this text, and the box was emptied before. A box text of "1/3"
    // therefore comes from this notice, and an empty one shows that it left the box alone.
    m->msg = "1/3";
    list.PushDocMsg(m, false);
    EXPECT_TRUE(list.DrainOne());
    EXPECT_EQ(asked, c.asked) << c.what;
    EXPECT_EQ(list.ProgressShown(), c.progressAfter) << c.what;
    EXPECT_EQ(box.isVisible(), c.boxAfter) << c.what;
    // The text is updated in a hidden box as well: state 2 in mode 1 gives "1/3" in all three of
    // its cases, though the box shows in just one of them.
    EXPECT_EQ(box.InfoText(), c.boxText) << c.what;
  }
}

TEST_F(FileListTest, OnlyAnAdministratorSeesNewFolderAndBatchDeleteAndLosingTheRightEndsBatchDelete) {
  CDlgFileList list;
  FakeFiles files;
  list.SetFileListApi(&files, 1);
  // Shown to a participant who never had the role: no change of role was
  // ever reported, the buttons he may not use are not there.
  admin = false;
  list.ShowDlg();
  EXPECT_FALSE(list.NewFolderButton()->isVisible());
  EXPECT_FALSE(list.BatchButton()->isVisible());
  struct Step {
    bool admin;
    int command;  // 0: the role changes, else a button
    bool buttons, batch;
  } steps[] = {
      {false, 0, false, false}, {false, 1395, false, false},  // an ordinary participant's click does nothing
      {true, 0, true, false},   {true, 1395, true, true},
      {false, 0, false, false},  // the right is lost during batch delete
  };
  // The steps run on one window and build on each other: the fourth turns batch delete on, and the
  // fifth changes only the role, which must end it.
  for (const Step& s : steps) {
    admin = s.admin;
    if (s.command) list.OnCommand(s.command);
    else list.UpdateManageRight();
    EXPECT_EQ(list.NewFolderButton()->isVisible(), s.buttons) << s.admin << " " << s.command;
    EXPECT_EQ(list.BatchButton()->isVisible(), s.buttons) << s.admin << " " << s.command;
    EXPECT_EQ(list.BatchDelete(), s.batch) << s.admin << " " << s.command;
    // The window and its tree each hold this state. If they came apart, clicks would go on marking
    // rows with no button left to delete them or to leave the mode.
    EXPECT_EQ(list.Tree()->CheckMode(), s.batch) << s.admin << " " << s.command;
  }
  EXPECT_EQ(list.NewFolderButton()->text(), GetLangText(2869));
}
