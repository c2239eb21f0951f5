// Sharing a local document: the controller's checks (size for server
// conversion, the conversion server's state, the name) and how it starts the
// upload through the document list.
#include <QFile>
#include <QTemporaryDir>

#include "ConfFixture.h"
#include "views/FileListUpload.h"

using namespace fakes;

namespace {

// The document list as the controller sees it, recording the upload calls.
class UploadList : public FakeFileList, public kz::views::IFileListUpload {
 public:
  explicit UploadList(Recorder* r) : FakeFileList(r) {}
  // The flags are formatted as 1 or 0, server before share, and only the file name is kept because
  // the temporary directory differs on each run.
  void UploadDocument(const QString& path, bool server, bool share) override {
    calls.push_back(QStringLiteral("upload %1 %2 %3").arg(QFileInfo(path).fileName()).arg(server).arg(share));
  }
  void UploadLocalConvert(const QString& path, bool share) override {
    calls.push_back((share ? "local share " : "local ") + QFileInfo(path).fileName());
  }
  void SetPendingDocName(const QString& name) override { pendingName = name; }
  // This call and the next two leave no trace, so the tests neither require nor forbid them.
  void SetUploadMode(int) override {}
  void SetLocalPath(const QString&) override {}
  void ClearUploadFlags() override {}
  bool IsFromList() const override { return fromList; }
  void ClearFromList() override { fromList = false; }
  void SetWaitingServer() override { waiting = true; }

  std::vector<QString> calls;
  // Starts as "unset" so that a name never handed over can be told from an empty one, which is
  // what README gives.
  QString pendingName = "unset";
  bool fromList = false, waiting = false;
};

// The main window with that list; it records the mode switch and the boxes' types.
class ShareWindow : public FakeMainWindow {
 public:
  explicit ShareWindow(Recorder* r) : FakeMainWindow(r), list(r) {}
  // Returns null when withList is off, which is how a test takes the document list away from the
  // controller.
  kz::views::IFileListView* GetFileList() override { return withList ? &list : nullptr; }
  // Mode switches and boxes go into one list, so comparing it also checks their order, such as
  // "mode 4" before the box that refuses a name.
  void SwitchWinMode(BYTE mode, int) override { events.push_back(QStringLiteral("mode %1").arg(mode)); }
  void PopMsg(const QString& title, const QString& text, int countdown, int type,
              std::function<void(int)> cb) override {
    events.push_back(QStringLiteral("box %1 %2").arg(text).arg(type));
    // The base still gets the call, callback included, because a test later reads the box from
    // boxes and answers it through onClosed.
    FakeMainWindow::PopMsg(title, text, countdown, type, std::move(cb));
  }
  UploadList list;
  bool withList = true;
  std::vector<QString> events;
};

// Answers the controller's questions about conversion with values the test sets. In the cases here
// state -1 means no conversion server, 0 and 1 let an upload start, and 2 is a busy server.
class ConvertingDocs : public FakeDocManager {
 public:
  explicit ConvertingDocs(Recorder* r) : FakeDocManager(r) {}
  int GetConvertState() override { return state; }
  int IsBusy() override { return busy; }
  int IsConverting() override { return converting; }
  int state = 0, busy = 0, converting = 0;
};

// Puts the recording window and the scripted document manager in place after the base set-up has
// run. Each test gets a fresh fixture, but the cases inside one test share it and must reset what
// they compare.
class ShareLocalDocTest : public ConfFixture {
 protected:
  void SetUp() override {
    ConfFixture::SetUp();
    frame->SetMainWindow(&shareWnd);
    frame->CreateDocManager(&docs);
  }
  QString File(const QString& name, qint64 size) {
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    // Resizing gives the file its length without the test writing content, so a 30 MiB case stays
    // cheap. The file is closed when f goes out of scope, before the controller sees the path.
    EXPECT_TRUE(f.resize(size));
    return path;
  }
  // Must build the same text as ShareWindow::PopMsg records, or no expected box would match.
  QString Box(int text, int type) { return QStringLiteral("box %1 %2").arg(GetLangText(text)).arg(type); }

  QTemporaryDir dir;
  ShareWindow shareWnd{&rec};
  ConvertingDocs docs{&rec};
};

// 30 * 1024 * 1024 bytes; the limit itself is still accepted, and 31457281 is the first size
// refused.
constexpr qint64 kLimit = 31457280;

TEST_F(ShareLocalDocTest, ChecksSizeServerStateAndNameBeforeStartingTheUpload) {
  // The name is measured without its extension: 100 characters plus ".pdf" pass, 101 are refused.
  const QString name100 = QString(100, QChar('n'));
  struct Case {
    const char* what;
    QString file;
    qint64 size;
    // Passed to ShareLocalDoc in this order, while a recorded upload has server first: share 0,
    // upload 1, server 1 gives "upload a.docx 1 0".
    int share, upload, server;
    int state;      // conversion server
    bool fromList;  // the list's own retry
    int result;
    std::vector<QString> events;
    std::vector<QString> calls;
    // Stays "unset" when size or server state stops the upload. The name of 101 characters and the
    // share without upload are refused later, so there the name has already been handed over.
    QString pendingName;
  } cases[] = {
      {"exactly 30 MiB passes", "a.docx", kLimit, 0, 1, 1, 0, false, 1, {}, {"upload a.docx 1 0"}, "a"},
      {"one byte more is refused", "a.docx", kLimit + 1, 0, 1, 1, 0, false, 0, {Box(3361, 17)}, {}, "unset"},
      {"one byte more, asked by the list",
       "a.docx",
       kLimit + 1,
       0,
       1,
       1,
       0,
       true,
       0,
       {Box(3310, 10)},
       {},
       "unset"},
      {"no conversion server", "a.docx", 10, 0, 1, 1, -1, false, 0, {Box(3361, 17)}, {}, "unset"},
      {"no conversion server, asked by the list",
       "a.docx",
       10,
       0,
       1,
       1,
       -1,
       true,
       0,
       {Box(3310, 0)},
       {},
       "unset"},
      {"busy server, asked by the list", "a.docx", 10, 0, 1, 1, 2, true, 0, {Box(3310, 10)}, {}, "unset"},
      {"free server (state 1)", "a.docx", 10, 1, 1, 1, 1, false, 1, {"mode 4"}, {"upload a.docx 1 1"}, "a"},
      {"name of 100 characters",
       name100 + ".pdf",
       10,
       0,
       1,
       0,
       0,
       false,
       1,
       {},
       {"local " + name100 + ".pdf"},
       name100},
      {"name of 101 characters: refused after the switch",
       name100 + "n.pdf",
       10,
       1,
       1,
       0,
       0,
       false,
       0,
       {"mode 4", Box(3343, 0)},
       {},
       name100 + "n"},
      {"no dot: empty name passes", "README", 10, 0, 1, 0, 0, false, 1, {}, {"local README"}, ""},
      {"share without upload is refused",
       "a.pdf",
       10,
       1,
       0,
       0,
       0,
       false,
       0,
       {"mode 4", QStringLiteral("box 接口已经废弃,请联系开发人员 0")},
       {},
       "a"},
      {"share of a locally converted file",
       "a.pdf",
       10,
       1,
       1,
       0,
       0,
       false,
       1,
       {"mode 4"},
       {"local share a.pdf"},
       "a"},
      {"share of an office file converts it here",
       "b.pptx",
       10,
       1,
       1,
       0,
       0,
       false,
       1,
       {"mode 4"},
       {"local share b.pptx"},
       "b"},
  };
  for (const Case& c : cases) {
    const QString path = File(c.file, c.size);
    docs.state = c.state;
    // The window and list outlive a case, so leftovers from the previous one would otherwise show
    // up in the comparisons below.
    shareWnd.events.clear();
    shareWnd.list.calls.clear();
    shareWnd.list.pendingName = "unset";
    shareWnd.list.fromList = c.fromList;
    EXPECT_EQ(frame->ShareLocalDoc(path, c.share, c.upload, c.server), c.result) << c.what;
    EXPECT_EQ(shareWnd.events, c.events) << c.what;
    EXPECT_EQ(shareWnd.list.calls, c.calls) << c.what;
    EXPECT_EQ(shareWnd.list.pendingName, c.pendingName) << c.what;
    // Applies to the list's retries that meet state -1 or 2. The oversized retry runs with state
    // 0, so its flag is not checked.
    if (c.fromList && c.state != 0) {
      EXPECT_FALSE(shareWnd.list.fromList) << c.what << ": the flag is cleared";
    }
    QFile::remove(path);
  }
}

// For an upload not started by the list's retry, a busy server leads to a question. The call
// returns 0 at once, and the answer decides: 2 marks the list as waiting and uploads, 1 does
// neither.
TEST_F(ShareLocalDocTest, ABusyServerWaitsOnCancelAndEndsOnOk) {
  const QString path = File("deck.pptx", 1000);
  docs.state = 2;
  struct Case {
    int answer;
    bool started;
  } cases[] = {{2, true}, {1, false}};
  for (const Case& c : cases) {
    shareWnd.boxes.clear();
    shareWnd.list.calls.clear();
    shareWnd.list.waiting = false;
    // The box does not hold the caller: the answer continues (or ends) the upload.
    EXPECT_EQ(frame->ShareLocalDoc(path, 0, 1, 1), 0);
    // An assertion that stops the test, since the lines below index boxes[0].
    ASSERT_EQ(shareWnd.boxes.size(), 1u);
    EXPECT_EQ(shareWnd.boxes[0].text, GetLangText(3295));
    EXPECT_TRUE(shareWnd.list.calls.empty());
    // Plays the user's answer by running the callback directly, so its effects can be checked on
    // the next line without pumping events.
    shareWnd.boxes[0].onClosed(c.answer);
    EXPECT_EQ(shareWnd.list.waiting, c.started) << c.answer;
    EXPECT_EQ(shareWnd.list.calls,
              c.started ? std::vector<QString>{"upload deck.pptx 1 0"} : std::vector<QString>{})
        << c.answer;
  }
}

TEST_F(ShareLocalDocTest, WithoutTheListNothingStartsAndIdleMeansNeitherBusyNorConverting) {
  shareWnd.withList = false;
  // A small PDF with server 0 would otherwise start a local upload, so the 0 here comes from the
  // missing list.
  EXPECT_EQ(frame->ShareLocalDoc(File("a.pdf", 10), 0, 1, 0), 0);
  struct Case {
    int busy, converting;
    bool idle;
  } cases[] = {{0, 0, true}, {1, 0, false}, {0, 1, false}};
  for (const Case& c : cases) {
    docs.busy = c.busy;
    docs.converting = c.converting;
    EXPECT_EQ(frame->CheckDocIdle(), c.idle) << c.busy << c.converting;
  }
  // Only -1 counts as having no conversion server; a busy one, state 2, is still reported as
  // present.
  struct State {
    int state;
    bool server;
  } states[] = {{-1, false}, {0, true}, {1, true}, {2, true}};
  for (const State& s : states) {
    docs.state = s.state;
    EXPECT_EQ(frame->IsDocServerConvert(), s.server) << s.state;
  }
}

}  // namespace
