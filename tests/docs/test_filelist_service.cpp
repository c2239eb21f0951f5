// The network-disk tree against a real meeting-service: the list blob as the
// service sends it (GBK names), and the rights per role decided by the
// service, not only by the tree.
#include <QFile>
#include <QScopeGuard>

#include "Common/ConfigManger.h"
#include "DocTestSupport.h"
#include "docs/DlgFileList.h"
#include "docs/DocAsk.h"
#include "docs/DocHost.h"
#include "docs/FileListModel.h"
#include "docs/FileListTree.h"
#include "platform/widgets/WndBase.h"
#include "ui/Ui1TestSupport.h"

using namespace kzdoctest;
using namespace kzdocs;

namespace {

// One participant with a disk tree over his component.
struct DiskUser {
  explicit DiskUser(const char* name) : p(name) {}
  bool Join(WORD port) {
    if (!p.Join(port)) return false;
    tree.resize(330, 520);
    tree.SetFileListApi(p.share.get());
    p.share->SetHandler(&tree);
    tree.SetMyAccountID(static_cast<int>(p.account));
    tree.Refresh();
    return true;
  }
  FileNode* Find(const QString& name) {
    FileNode* found = nullptr;
    std::function<void(FileNode*)> walk = [&](FileNode* n) {
      for (auto& c : n->children) {
        if (c->rec.szName == name) found = c.get();
        walk(c.get());
      }
    };
    walk(tree.Model().Root());
    return found;
  }
  Participant p;
  CFileListTree tree;
};

class FileListServiceTest : public ui1test::ToolkitTest {
 protected:
  void SetUp() override {
    ui1test::ToolkitTest::SetUp();
    service = kztest::StartService();
    DocHost() = CDocHost();
    // The tree asks the meeting window whether I administer; a test sets the
    // answer each participant's window would give.
    DocHost().isAdmin = [this] { return claimAdmin; };
    SetAskHook([](const AskRequest&, std::function<void(int)> answer) {
      if (answer) answer(IDOK);
    });
  }
  void TearDown() override {
    SetAskHook({});
    DocHost() = CDocHost();
    ui1test::ToolkitTest::TearDown();
  }
  std::unique_ptr<CMeetingService> service;
  bool claimAdmin = false;
};

TEST_F(FileListServiceTest, TheServiceDecidesWhoDeletesAndRenamesWhatTheTreesShow) {
  QTemporaryDir dir;
  const QString pdf = dir.filePath(QStringLiteral("季度报告.pdf"));
  MakePdf(pdf);
  DiskUser ann("Ann"), ben("Ben"), cid("Cid");
  for (DiskUser* u : {&ann, &ben, &cid}) ASSERT_TRUE(u->Join(service->Port()));
  // Cid administers the room (the service's administrator password).
  ASSERT_EQ(0, cid.p.conf.cs->ApplyAdmin("admin-pw"));
  ASSERT_TRUE(cid.p.conf.WaitFor(kztest::OfType(CSMSG_USER_RIGHT)).has_value());

  // Ann uploads two documents into the top folder; every tree lists them,
  // Ben's from the list blob the service sends (GBK names).
  ann.tree.UploadDocument(pdf, false, false);
  ASSERT_TRUE(Eventually([&] { return ann.Find(QStringLiteral("季度报告.pdf")) != nullptr; }, 60000));
  const QString second = dir.filePath(QStringLiteral("plan.pdf"));
  ASSERT_TRUE(QFile::copy(pdf, second));
  ann.tree.UploadDocument(second, false, false);
  ASSERT_TRUE(Eventually([&] { return ann.Find("plan.pdf") != nullptr; }, 60000));
  ben.tree.Refresh();
  ASSERT_TRUE(Eventually([&] { return ben.Find(QStringLiteral("季度报告.pdf")) && ben.Find("plan.pdf"); }));
  EXPECT_EQ(ben.Find("plan.pdf")->rec.nOwnerID, static_cast<int>(ann.p.account));
  EXPECT_EQ(ben.Find("plan.pdf")->rec.wPageCount, 2);

  // Who tries what, claiming which role in his own window; whether the
  // service carries it out. Each refused attempt is followed by a new folder
  // of the same participant: once the others see it, the service has handled
  // (and refused) the attempt before it.
  struct Case {
    const char* what;
    DiskUser* who;
    bool claims;
    bool rename;  // else delete
    const char* item;
    bool done;
  } cases[] = {
      {"an ordinary participant's delete, refused by his tree", &ben, false, false, "plan.pdf", false},
      {"an ordinary participant's delete under a role he does not hold", &ben, true, false, "plan.pdf", false},
      {"an ordinary participant's rename under a role he does not hold", &ben, true, true, "plan.pdf", false},
      {"the administrator renames another's document", &cid, true, true, "plan.pdf", true},
      {"the owner deletes her document", &ann, false, false, "季度报告.pdf", true},
      {"the administrator deletes another's document", &cid, true, false, "renamed.pdf", true},
  };
  for (const Case& c : cases) {
    claimAdmin = c.claims;
    const QString item = QString::fromUtf8(c.item);
    FileNode* node = c.who->Find(item);
    ASSERT_NE(node, nullptr) << c.what;
    c.who->tree.Select(node);
    if (c.rename) {
      c.who->tree.CommitCaptionEdit(node, QStringLiteral("renamed.pdf"));
    } else {
      c.who->tree.ResetDeleteGuard();
      c.who->tree.OnDelete();
    }
    if (c.done) {
      EXPECT_TRUE(Eventually([&] {
        return ann.Find(item) == nullptr && ben.Find(item) == nullptr && cid.Find(item) == nullptr;
      })) << c.what;
      if (c.rename) {
        EXPECT_TRUE(Eventually([&] { return ben.Find("renamed.pdf") != nullptr; })) << c.what;
      }
    } else {
      claimAdmin = false;
      c.who->tree.Select(c.who->tree.Model().Root());
      const QString folder = c.who->tree.Model().UniqueFolderName(GetLangText(1357));
      c.who->tree.CreateFolder();
      ASSERT_TRUE(Eventually([&] { return ann.Find(folder) && cid.Find(folder); })) << c.what;
      EXPECT_NE(ann.Find(item), nullptr) << c.what;
      EXPECT_NE(c.who->Find(item), nullptr) << c.what;
      EXPECT_EQ(ann.Find("renamed.pdf"), nullptr) << c.what;
    }
  }
}

// Hands the component's notices to the list window, as the conference
// controller does.
struct ToTheList : RecordingData {
  CDlgFileList* list = nullptr;
  void OnDocMessage(int code, const QString& text, int stat) override {
    RecordingData::OnDocMessage(code, text, stat);
    auto m = std::make_shared<kz::views::ST_DOC_MSG>();
    m->code = code;
    m->msgStat = stat;
    m->msg = text;
    if (list) list->PushDocMsg(m, code == 7);
  }
};

// A local office file shared through the list window: converted here, sent
// with the share flag, offered once the list names it, and the answer opens
// it for the whole room.
TEST_F(FileListServiceTest, ASharedLocalOfficeFileIsOfferedAndTheAnswerOpensItForTheRoom) {
  QTemporaryDir dir;
  const QString docx = MakeDocx(dir.filePath(QStringLiteral("周报.docx")));
  Participant ann("Ann"), ben("Ben");
  ASSERT_TRUE(ann.Join(service->Port()));
  ASSERT_TRUE(ben.Join(service->Port()));
  ASSERT_TRUE(ann.BecomePresenter());
  ben.share->SetFollowLead(1, false);
  DocHost().isLeader = [] { return true; };
  std::vector<QString> asked;
  SetAskHook([&](const AskRequest& r, std::function<void(int)> answer) {
    asked.push_back(r.text);
    if (answer) answer(IDOK);
  });
  CDlgFileList list;
  ToTheList toList;
  toList.list = &list;
  ann.share->SetDataHandler(&toList);
  // Handed back before the list goes, also when an assertion ends the test
  // early: the share's thread must never call into a destroyed handler.
  const auto restore = qScopeGuard([&] { ann.share->SetDataHandler(&ann.data); });
  list.SetFileListApi(static_cast<IJVDocFileList*>(ann.share.get()), kRoom);
  list.SetMyAccountID(static_cast<int>(ann.account));
  list.SetUploadMode(1);
  list.UploadLocalConvert(docx, true);

  ASSERT_TRUE(Eventually([&] { return ben.files.Has(QStringLiteral("view+ 周报")); }, 150000))
      << "asked: " << (asked.empty() ? std::string() : asked.back().toStdString());
  EXPECT_EQ(asked, std::vector<QString>{GetLangText(3367)});
  EXPECT_NE(ben.share->GetActiveView(), 0u);
  // The disk of both lists it once.
  ben.share->ReloadList();
  ASSERT_TRUE(Eventually([&] { return ben.files.List().size() == 1; }));
  EXPECT_EQ(ben.files.List()[0].pages, 2);
  EXPECT_EQ(list.Tree()->Model().Root()->children.size(), 1u);
}
}  // namespace
