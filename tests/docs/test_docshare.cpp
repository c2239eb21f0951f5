// The document-share component against a real meeting-service: uploads on
// both conversion paths, pages, rights, and sync between participants.
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>

#include "DocTestSupport.h"
#include "components/docshare/DocContent.h"
#include "service/DocStore.h"
#include "ui/Ui1TestSupport.h"

using namespace kzdoctest;
using kzdoc::DocId;

namespace {

// The test documents, built once per test program on first use.
struct TestDocs {
  QTemporaryDir dir;
  QString pdf, docx, pptx;
  static TestDocs& Get() {
    static TestDocs* docs = [] {
      auto* d = new TestDocs;
      d->pdf = d->dir.filePath("slides.pdf");
      MakePdf(d->pdf);
      return d;
    }();
    return *docs;
  }
  QString Docx() {
    if (docx.isEmpty()) docx = MakeDocx(dir.filePath("report.docx"));
    return docx;
  }
  QString Pptx() {
    if (pptx.isEmpty()) pptx = BuildOffice(dir.path(), "deck", kFlatSlides, "fodp", "pptx");
    return pptx;
  }
};

class DocShareTest : public ::testing::Test {
 protected:
  void SetUp() override {
    service = kztest::StartService();
    pdf = TestDocs::Get().pdf;
  }

  // Uploads through one path and waits for the ready notice; the new item's id.
  std::optional<DocId> UploadAndWait(Participant& p, const QString& path, bool localConvert, int kind) {
    p.data.Clear();
    BYTE root[32] = {};
    int started =
        localConvert ? p.share->UploadLocalConvert(path, root, 0) : p.share->Upload(root, path, kind, 0, 0);
    if (!started) return std::nullopt;
    if (!Eventually([&] { return !p.data.Ready().empty() || p.data.Has(8, 8) || p.data.Has(4, 3); }, 150000))
      return std::nullopt;
    auto ready = p.data.Ready();
    if (ready.empty()) return std::nullopt;
    return ready.front();
  }

  // Opens a document for everyone and waits until the participant shows it.
  DWORD OpenForAll(Participant& p, const DocId& id) {
    ST_DOC_OPEN_INFO info;
    ToWide32(id, info.wId);
    p.share->Open(&info, 0);
    DWORD view = 0;
    Eventually([&] {
      view = p.share->GetViewOfDoc(reinterpret_cast<const BYTE*>(info.wId));
      return view != 0 && p.share->GetActiveView() == view;
    });
    return view;
  }

  static QImage FetchPage(Participant& p, const DocId& id, WORD page) {
    char16_t wide[16];
    ToWide32(id, wide);
    p.share->FetchPage(reinterpret_cast<const BYTE*>(wide), page);
    QImage img;
    Eventually([&] { return !(img = p.share->PageImage(id, page)).isNull(); });
    return img;
  }

  std::unique_ptr<CMeetingService> service;
  QString pdf;
};

struct UploadCase {
  const char* what;
  int file;  // 0 pdf, 1 docx, 2 pptx
  bool local;
  int kind;
};
std::ostream& operator<<(std::ostream& os, const UploadCase& c) {
  return os << c.what;
}

class UploadTest : public DocShareTest, public ::testing::WithParamInterface<UploadCase> {};

TEST_P(UploadTest, ConvertsAndServesTwoPagesWithTheMarkOnPageTwo) {
  const UploadCase& c = GetParam();
  TestDocs& docs = TestDocs::Get();
  const QString path = c.file == 0 ? docs.pdf : c.file == 1 ? docs.Docx() : docs.Pptx();
  ASSERT_FALSE(path.isEmpty()) << "LibreOffice could not build the test document";
  Participant a("Ann");
  ASSERT_TRUE(a.Join(service->Port()));
  auto id = UploadAndWait(a, path, c.local, c.kind);
  ASSERT_TRUE(id.has_value());
  EXPECT_TRUE(a.data.Has(0, 0)) << "upload started";
  EXPECT_TRUE(a.data.Has(2, 0)) << "upload end";
  EXPECT_TRUE(a.data.Has(8, 1)) << "conversion started";
  EXPECT_TRUE(a.data.Has(8, 4)) << "conversion finished";
  EXPECT_FALSE(a.data.Has(4, 0)) << "no retry asked";
  // The item reached the disk with its two pages.
  EXPECT_TRUE(Eventually([&] { return a.files.Has("added "); }));
  a.share->ReloadList();
  ASSERT_TRUE(Eventually([&] { return a.files.List().size() == 1; }));
  EXPECT_EQ(a.files.List()[0].pages, 2);
  EXPECT_EQ(a.files.List()[0].owner, a.account);
  QImage p1 = FetchPage(a, *id, 1), p2 = FetchPage(a, *id, 2);
  ASSERT_FALSE(p1.isNull());
  ASSERT_FALSE(p2.isNull());
  EXPECT_EQ(p2.width(), 1280);
  EXPECT_GT(p2.height(), 600);
  EXPECT_LT(RedShare(p1), 0.001);
  EXPECT_GT(RedShare(p2), 0.02);
}

INSTANTIATE_TEST_SUITE_P(Paths, UploadTest,
                         ::testing::Values(UploadCase{"pdf", 0, false, 0},
                                           UploadCase{"docxServer", 1, false, 4},
                                           UploadCase{"pptxServer", 2, false, 4},
                                           UploadCase{"docxLocal", 1, true, 0}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(DocShareTest, TheComponentReportsTheOfficeAndItsConversionCaps) {
  Participant a("Ann");
  EXPECT_EQ(a.share->GetConvertState(), -1) << "not logged in";
  ASSERT_TRUE(a.Join(service->Port()));
  EXPECT_EQ(a.share->GetConvertState(), 0);
  EXPECT_TRUE(a.share->HasOffice());
  BYTE w = 0, e = 0, pr = 0;
  a.share->GetConvertCaps(&w, &e, &pr);
  EXPECT_EQ(w + e + pr, 3);
  ConvertOptions none;
  none.office = "/nonexistent/soffice";
  a.share->SetConvertOptions(none);
  EXPECT_FALSE(a.share->HasOffice());
  a.share->GetConvertCaps(&w, &e, &pr);
  EXPECT_EQ(w + e + pr, 0);
}

TEST_F(DocShareTest, ConversionFailuresAndLimitsAreReported) {
  Participant a("Ann");
  ASSERT_TRUE(a.Join(service->Port()));
  QTemporaryDir dir;
  // Not a PDF although it says so; an office file without server conversion.
  const QString fake = dir.filePath("broken.pdf");
  QFile f(fake);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("not a pdf at all");
  f.close();
  a.data.Clear();
  BYTE root[32] = {};
  ASSERT_EQ(a.share->Upload(root, fake, 0, 0, 0), 1);
  EXPECT_TRUE(Eventually([&] { return a.data.Has(8, 8); }));
  EXPECT_TRUE(a.data.Ready().empty());

  a.data.Clear();
  // An office file may go up only for server conversion.
  const QString docx = MakeDocx(dir.filePath("letter.docx"));
  ASSERT_EQ(a.share->Upload(root, docx, 0, 0, 0), 1);
  EXPECT_TRUE(Eventually([&] { return a.data.Has(7, 0); })) << "refused: needs conversion";
  // A hung office program is ended at the time limit.
  const QString hang = dir.filePath("hang.sh");
  QFile h(hang);
  ASSERT_TRUE(h.open(QIODevice::WriteOnly));
  h.write("#!/bin/sh\nsleep 30\n");
  h.close();
  h.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  ConvertOptions slow;
  slow.office = hang;
  slow.timeoutMs = 700;
  QString out;
  const QString src = MakeDocx(dir.filePath("x.docx"));
  QElapsedTimer t;
  t.start();
  EXPECT_EQ(OfficeToPdf(src, dir.path(), slow, nullptr, out), CONVERT_TIMEOUT);
  EXPECT_LT(t.elapsed(), 15000);
  // A local conversion that fails asks for the server path (code 4).
  a.share->SetConvertOptions(slow);
  a.data.Clear();
  ASSERT_EQ(a.share->UploadLocalConvert(src, root, 0), 1);
  EXPECT_TRUE(Eventually([&] { return a.data.Has(4, CONVERT_TIMEOUT); }));
}

// The pages of a view shown on its arrival are told after its tab: the
// windows take a page count only for a view open there.
TEST_F(DocShareTest, AViewsPageCountComesAfterItsTab) {
  std::atomic<int> counts{0}, countsBeforeTab{0};  // outlive the participants
  Participant a("Ann"), b("Ben");
  ASSERT_TRUE(a.Join(service->Port()));
  ASSERT_TRUE(b.Join(service->Port()));
  ASSERT_TRUE(a.BecomePresenter());
  b.data.onNotify = [&](int type) {
    if (type != 2) return;
    ++counts;
    if (!b.files.Has("view+")) ++countsBeforeTab;
  };
  a.share->NewWhiteboard();
  ASSERT_TRUE(Eventually([&] { return counts > 0; }));
  EXPECT_TRUE(b.files.Has("view+"));
  EXPECT_EQ(countsBeforeTab, 0);
}

TEST_F(DocShareTest, FollowerSeesPageZoomStrokeAndEraseAndALateJoinerGetsThem) {
  Participant a("Ann"), b("Ben");
  ASSERT_TRUE(a.Join(service->Port()));
  ASSERT_TRUE(b.Join(service->Port()));
  ASSERT_TRUE(a.BecomePresenter());
  b.share->SetFollowLead(1, false);
  auto id = UploadAndWait(a, pdf, false, 0);
  ASSERT_TRUE(id);
  const DWORD view = OpenForAll(a, *id);
  ASSERT_NE(view, 0u);
  ASSERT_TRUE(Eventually([&] { return b.share->GetActiveView() == view; }));
  EXPECT_TRUE(b.files.Has("view+ slides.pdf"));

  // Page turn and zoom through the tool commands.
  a.share->GetDocView()->ToolCmd(7, 2, 0);
  a.share->GetDocView()->ToolCmd(6, 5, 0);
  ASSERT_TRUE(Eventually([&] {
    auto s = b.share->State();
    return s.views[view].page == 2 && s.zoom == 5;
  }));
  EXPECT_EQ(b.data.zoom, 5);
  EXPECT_EQ(b.share->GetDocView()->GetZoomPercent(), 125);

  // Two pen strokes drawn with the pointer, then one erased.
  CDocView* v = a.View();
  v->resize(800, 600);
  v->ToolCmd(6, 0, 0);                      // best fit, so the page lies inside the view
  a.share->GetDocView()->ToolCmd(1, 2, 0);  // pencil, large, red
  auto stroke = [&](QPoint from, QPoint to) {
    Mouse(v, QEvent::MouseButtonPress, from);
    for (int i = 1; i <= 5; ++i) Mouse(v, QEvent::MouseMove, from + (to - from) * i / 5);
    Mouse(v, QEvent::MouseButtonRelease, to);
  };
  ASSERT_TRUE(Eventually([&] { return !a.share->PageImage(*id, 2).isNull(); }));
  v->repaint();
  stroke({300, 200}, {500, 260});
  stroke({300, 400}, {500, 420});
  // The eraser looks in the presenter's own copy, which the service's echo
  // fills: it may come after the follower's.
  ASSERT_TRUE(Eventually([&] {
    return a.share->State().views[view].annots[2].size() == 2 &&
           b.share->State().views[view].annots[2].size() == 2;
  }));
  const auto strokes = b.share->State().views[view].annots[2];
  EXPECT_EQ(strokes[0].tool, 1);
  EXPECT_EQ(strokes[0].size, 2);
  EXPECT_EQ(strokes[0].colour, 0);
  EXPECT_GE(strokes[0].points.size(), 2u);
  a.share->GetDocView()->ToolCmd(5, 0, 0);  // eraser on the first stroke
  Click(v, {300, 200});
  ASSERT_TRUE(Eventually([&] { return b.share->State().views[view].annots[2].size() == 1; }));
  EXPECT_EQ(b.share->State().views[view].annots[2][0].id, strokes[1].id);

  // A late joiner finds the view on page 2 with the remaining stroke.
  Participant c("Cid");
  c.share->SetFollowLead(1, false);
  ASSERT_TRUE(c.Join(service->Port()));
  ASSERT_TRUE(Eventually([&] {
    auto s = c.share->State();
    return s.active == view && s.views[view].page == 2 && s.views[view].annots[2].size() == 1;
  }));
  EXPECT_EQ(c.share->State().views[view].annots[2][0].id, strokes[1].id);
  EXPECT_TRUE(Eventually([&] { return !c.share->PageImage(*id, 2).isNull(); }));
}

TEST_F(DocShareTest, OnlyThePresenterSharesAndOnlyOwnersOrAdministratorsEditTheDisk) {
  Participant a("Ann"), b("Ben");
  ASSERT_TRUE(a.Join(service->Port()));
  ASSERT_TRUE(b.Join(service->Port()));
  auto id = UploadAndWait(a, pdf, false, 0);
  ASSERT_TRUE(id);
  char16_t wide[16];
  ToWide32(*id, wide);
  const BYTE* idb = reinterpret_cast<const BYTE*>(wide);
  ST_DOC_OPEN_INFO info;
  ToWide32(*id, info.wId);

  // Nobody presents: opening for everyone, whiteboards, page turns are refused.
  a.share->Open(&info, 0);
  a.share->NewWhiteboard();
  // Preview is allowed and stays with the asker.
  b.share->Open(&info, 1);
  ASSERT_TRUE(Eventually([&] { return b.share->State().views.count(0xFFFFFFFF) != 0; }));
  EXPECT_EQ(b.share->GetViewOfDoc(idb), 0u);
  // Ben may not rename, move or delete Ann's document; Ann may.
  b.share->Rename(idb, "mine now");
  b.share->Delete(idb);
  BYTE folder[32] = {};
  b.share->NewFolder(folder, "Ben's");
  ASSERT_TRUE(Eventually([&] { return a.files.Has("added Ben's"); }));
  EXPECT_FALSE(a.files.Has("renamed"));
  EXPECT_FALSE(a.files.Has("deleted"));
  EXPECT_TRUE(a.share->State().views.empty());
  a.share->Rename(idb, "renamed by Ann");
  ASSERT_TRUE(Eventually([&] { return b.files.Has("renamed renamed by Ann"); }));
  a.share->Delete(idb);
  ASSERT_TRUE(Eventually([&] { return b.files.Has("deleted"); }));
  // The deleted document's pages are gone.
  b.share->FetchPage(idb, 1);
  Pause(200);
  EXPECT_TRUE(b.share->PageImage(*id, 1).isNull());
}

// A document deleted while it is presented: its view closes for the whole
// room, the whiteboard opened after it is shown, and nobody is told of a
// refusal (no client closes the view itself).
TEST_F(DocShareTest, ADeletedDocumentsViewClosesForTheRoomWithoutARefusal) {
  Participant a("Ann"), b("Ben");
  ASSERT_TRUE(a.Join(service->Port()));
  ASSERT_TRUE(b.Join(service->Port()));
  ASSERT_TRUE(a.BecomePresenter());
  a.share->NewWhiteboard();
  ASSERT_TRUE(Eventually([&] { return b.share->State().views.size() == 1; }));
  const DWORD board = b.share->State().views.begin()->first;
  auto id = UploadAndWait(a, pdf, false, 0);
  ASSERT_TRUE(id);
  const DWORD view = OpenForAll(a, *id);
  ASSERT_NE(view, 0u);
  ASSERT_TRUE(Eventually([&] { return b.share->State().views.count(view) != 0; }));
  char16_t wide[16];
  ToWide32(*id, wide);

  a.share->Delete(reinterpret_cast<const BYTE*>(wide));
  for (Participant* p : {&a, &b}) {
    SCOPED_TRACE(p->name);
    ASSERT_TRUE(Eventually([&] { return p->files.RemovedView(static_cast<int>(view)); }));
    ASSERT_TRUE(Eventually([&] { return p->files.Has("deleted"); }));
    EXPECT_EQ(p->share->State().views.count(view), 0u);
    EXPECT_TRUE(Eventually([&] { return p->share->GetActiveView() == board; }));
    EXPECT_FALSE(p->files.RemovedView(static_cast<int>(board)));
    for (const DocMsg& m : p->data.Msgs()) EXPECT_NE(m.code, 7) << m.text.toStdString();
  }
}

// Ben does not follow the presenter and keeps the view he shows. When that
// view goes (its document deleted, or the view closed by the presenter) he is
// shown the presenter's view in its place: the tab strip is told which, and
// the page bar its pages, after the gone view's tab. A view that goes while
// he shows another changes nothing he sees.
TEST_F(DocShareTest, AShownViewThatGoesGivesWayToTheOneThePresenterShowsWithItsPages) {
  struct Case {
    const char* what;
    bool deleteDoc;   // else closed by the presenter
    bool benShowsIt;  // else Ben shows the whiteboard
  };
  const Case cases[] = {{"deleted while shown", true, true},
                        {"closed while shown", false, true},
                        {"deleted while another is shown", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    service = kztest::StartService();    // a room without the last case's views
    std::atomic<int> countsAfterTab{0};  // outlives the participants
    Participant a("Ann"), b("Ben");
    ASSERT_TRUE(a.Join(service->Port()));
    ASSERT_TRUE(b.Join(service->Port()));
    ASSERT_TRUE(a.BecomePresenter());
    auto id = UploadAndWait(a, pdf, false, 0);
    ASSERT_TRUE(id);
    const DWORD doc = OpenForAll(a, *id);
    ASSERT_NE(doc, 0u);
    ASSERT_TRUE(Eventually([&] { return b.share->GetActiveView() == doc; }));
    a.share->NewWhiteboard();
    ASSERT_TRUE(Eventually(
        [&] { return b.share->State().sharedActive != doc && b.share->State().views.size() == 2; }));
    const DWORD board = b.share->State().sharedActive;
    ASSERT_EQ(b.share->GetActiveView(), doc) << "Ben follows nobody and keeps the document";
    if (!c.benShowsIt) b.share->SetActiveView(board);
    b.data.Clear();
    b.data.onNotify = [&](int type) {
      if (type != 2 || !b.files.RemovedView(static_cast<int>(doc))) return;
      ++countsAfterTab;
    };

    char16_t wide[16];
    ToWide32(*id, wide);
    if (c.deleteDoc) {
      a.share->Delete(reinterpret_cast<const BYTE*>(wide));
    } else {
      a.share->CloseView(doc);
    }
    ASSERT_TRUE(Eventually([&] { return b.files.RemovedView(static_cast<int>(doc)); }));
    if (c.deleteDoc) {
      ASSERT_TRUE(Eventually([&] { return b.files.Has("deleted"); }));
    }
    EXPECT_TRUE(Eventually([&] { return b.share->GetActiveView() == board; }));
    if (c.benShowsIt) {
      EXPECT_TRUE(Eventually([&] { return b.data.Has(102, 1); })) << "the whiteboard's one page is not told";
      EXPECT_GT(countsAfterTab, 0) << "the pages came before the gone view's tab went";
      EXPECT_TRUE(b.data.Has(104, static_cast<int>(board)))
          << "the tab strip is not told which view is shown";
    } else {
      EXPECT_EQ(countsAfterTab, 0) << "the shown whiteboard's pages told again";
    }
    EXPECT_FALSE(b.data.Has(102, 2)) << "the gone document's pages are counted";
    EXPECT_EQ(a.share->GetActiveView(), board);
  }
}

// What the component says in the user's language, and what a network-disk
// preview leaves alone: the presenter's shown whiteboard.
TEST_F(DocShareTest, APreviewLeavesTheShownViewAndTheTextsAreTheClientsOwn) {
  struct Texts : ui1test::ToolkitTest {
    static void Load() { SetUpTestSuite(); }
  };
  Texts::Load();
  g_ConfigManger.SetLanguage(LANGUAGE_TRADITIONAL_CHINESE);
  Participant a("Ann"), b("Ben");
  ASSERT_TRUE(a.Join(service->Port()));
  ASSERT_TRUE(b.Join(service->Port()));
  ASSERT_TRUE(a.BecomePresenter());
  a.share->NewWhiteboard();
  ASSERT_TRUE(Eventually([&] { return a.share->GetActiveView() != 0; }));
  const DWORD board = a.share->GetActiveView();
  ASSERT_TRUE(Eventually([&] { return b.files.Has("view+ "); }));
  for (Participant* p : {&a, &b})
    EXPECT_TRUE(p->files.Has("view+ " + GetLangText(8837)))
        << (p == &a ? "Ann" : "Ben") << ": the whiteboard's tab is not 白板";

  auto id = UploadAndWait(a, pdf, false, 0);
  ASSERT_TRUE(id);
  bool converting = false;
  for (const DocMsg& m : a.data.Msgs())
    if (m.code == 8 && m.stat == 1) {
      converting = true;
      EXPECT_EQ(m.text, GetLangText(8819)) << "the progress line shows the service's words";
    }
  EXPECT_TRUE(converting);

  ST_DOC_OPEN_INFO info;
  ToWide32(*id, info.wId);
  a.share->Open(&info, 1);
  ASSERT_TRUE(Eventually([&] { return a.share->State().views.count(0xFFFFFFFF) != 0; }));
  EXPECT_EQ(a.share->GetActiveView(), board) << "the preview took the presenter's document view";
  g_ConfigManger.SetLanguage(LANGUAGE_SIMPLIFIED_CHINESE);
}

TEST_F(DocShareTest, ADocumentLoginNeedsAParticipantInTheRoomAndHisTicket) {
  // Ann is in the room; Bob is too (conference only). The component presents
  // the ticket of the conference login whose user id it is given.
  Participant ann("Ann"), bob("Bob");
  ASSERT_EQ(0, ann.conf.Login(service->Port(), kRoom, ann.name));
  ASSERT_EQ(0, bob.conf.Login(service->Port(), kRoom, bob.name));
  const DWORD bobAccount = bob.conf.Info()->dwMyAccountID;
  struct Case {
    const char* what;
    DWORD account;
    WORD userId;
    int result;
  } cases[] = {
      {"an account nobody in the room has", 12345, ann.conf.Id(), DOC_ERR_NOT_IN_ROOM},
      {"Bob's account with Ann's ticket", bobAccount, ann.conf.Id(), DOC_ERR_DENIED},
      {"Bob's account without any ticket", bobAccount, 0xFFF0, DOC_ERR_DENIED},
  };
  for (const Case& c : cases) {
    Participant p("X");
    p.LoginDocs(service->Port(), c.account, c.userId);
    ASSERT_TRUE(Eventually([&] { return p.data.Has(-1, c.result); }, 10000)) << c.what;
    EXPECT_FALSE(p.share->State().loggedIn) << c.what;
  }
  // Bob's own login with his ticket goes through.
  bob.LoginDocs(service->Port(), bobAccount, bob.conf.Id());
  EXPECT_TRUE(Eventually([&] { return bob.share->State().loggedIn; }));
}

TEST_F(DocShareTest, SigningInAgainWithTheSameRoomAndUserIdGetsDocumentsEachTime) {
  // One process, one participant; the service restarts on its port between
  // the sign-ins, so the second session has the same room and user id and a
  // new ticket.
  Participant ann("Ann");
  const WORD port = service->Port();
  WORD firstId = 0;
  for (int session = 1; session <= 2; ++session) {
    SCOPED_TRACE(session);
    if (session == 2) {
      service.reset();
      ASSERT_TRUE(Eventually([&] { return !ann.share->State().loggedIn; }));
      service = kztest::StartService({}, port);
      ASSERT_EQ(port, service->Port());
    }
    if (session == 1) {
      ASSERT_TRUE(ann.Join(port));
      firstId = ann.conf.Id();
    } else {
      // The document login is asked for first: it must wait for the ticket
      // of this session, not take the one of the first.
      ann.LoginDocs(port, ann.account, firstId);
      ASSERT_EQ(0, ann.conf.Login(port, kRoom, ann.name));
      ASSERT_EQ(firstId, ann.conf.Id());
      ASSERT_TRUE(Eventually([&] { return ann.share->State().loggedIn; }));
    }
    auto id = UploadAndWait(ann, pdf, false, 0);
    ASSERT_TRUE(id.has_value());
    EXPECT_FALSE(FetchPage(ann, *id, 1).isNull());
  }
}

// What each kind of file must hold to be converted; a file that is not what
// its name says is refused without an office program ever running on it.
TEST_F(DocShareTest, AFileIsConvertedOnlyWhenItsContentIsOfTheKindItsNameSays) {
  QTemporaryDir dir;
  auto write = [&](const QString& name, const QByteArray& bytes) {
    QFile f(dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return f.fileName();
  };
  QByteArray noise(64 * 1024, '\0');
  QRandomGenerator rng(7);
  for (char& c : noise) c = static_cast<char>(rng.bounded(256));
  QByteArray emf(44, '\0');
  emf[0] = 1;
  emf.replace(40, 4, " EMF");
  const QByteArray ole2("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  const struct {
    QString file;
    bool passes;
  } cases[] = {
      {MakeDocx(dir.filePath("real.docx")), true},
      {write("noise.docx", noise), false},
      {write("other.xlsx", StoredZip({{"xl/workbook.xml", "<x/>"}})), false},
      {write("cut.pptx", StoredZip({{"[Content_Types].xml", "<Types/>"}}).left(60)), false},
      {write("slides.odp", StoredZip({{"mimetype", "application/vnd.oasis.opendocument.presentation"}})),
       true},
      {write("old.doc", ole2 + noise), true},
      {write("old.xls", noise), false},
      {write("wps.dps", ole2 + noise), true},
      {write("letter.rtf", "{\\rtf1 hello}"), true},
      {write("letter2.rtf", noise), false},
      {TestDocs::Get().pdf, true},
      {write("fake.pdf", noise), false},
      {write("notes.txt", noise), true},
      {write("picture.emf", emf), true},
      {write("picture2.wmf", noise), false},
      {write("empty.docx", QByteArray()), false},
  };
  for (const auto& c : cases) EXPECT_EQ(ContentMatchesName(c.file, c.file), c.passes) << c.file.toStdString();

  // Through the component: refused as a failed conversion, nothing uploaded.
  Participant a("Ann");
  ASSERT_TRUE(a.Join(service->Port()));
  BYTE root[32] = {};
  for (bool local : {false, true}) {
    a.data.Clear();
    const QString noiseDocx = dir.filePath("noise.docx");
    ASSERT_EQ(
        local ? a.share->UploadLocalConvert(noiseDocx, root, 0) : a.share->Upload(root, noiseDocx, 4, 0, 0),
        1);
    ASSERT_TRUE(Eventually([&] { return a.data.Has(8, 8); })) << local;
    EXPECT_FALSE(a.data.Has(0, 0)) << local << ": no upload started";
    EXPECT_FALSE(a.data.Has(8, 1)) << local << ": no conversion started";
  }
}

// A page image larger than a connection's whole send queue reaches the asker
// whole, and his connection stays.
TEST_F(DocShareTest, APageLargerThanTheSendQueueArrivesWhole) {
  QTemporaryDir dir;
  // Noise does not compress: the page's PNG is larger than the 4 MiB queue.
  QImage noise(1280, 1400, QImage::Format_RGB32);
  QRandomGenerator rng(11);
  for (int y = 0; y < noise.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(noise.scanLine(y));
    for (int x = 0; x < noise.width(); ++x) line[x] = 0xFF000000u | (rng.generate() & 0xFFFFFFu);
  }
  const QString path = dir.filePath("noise.png");
  ASSERT_TRUE(noise.save(path, "PNG"));
  ASSERT_GT(QFileInfo(path).size(), 4 * 1024 * 1024);
  Participant a("Ann"), b("Ben");
  ASSERT_TRUE(a.Join(service->Port()));
  ASSERT_TRUE(b.Join(service->Port()));
  auto id = UploadAndWait(a, path, false, 0);
  ASSERT_TRUE(id);
  for (Participant* p : {&a, &b}) {
    const QImage page = FetchPage(*p, *id, 1);
    ASSERT_EQ(page.size(), noise.size()) << p->name;
    EXPECT_TRUE(page == noise.convertToFormat(page.format())) << p->name;
    EXPECT_TRUE(p->share->State().loggedIn) << p->name;
  }
  // The connections still serve: a new folder reaches both.
  BYTE root[32] = {};
  b.share->NewFolder(root, "after");
  EXPECT_TRUE(Eventually([&] { return a.files.Has("added after") && b.files.Has("added after"); }));
}

// Forwards document connections to the service; Cut ends every forwarded
// connection as a failing network would.
class CuttableLink : public QObject {
 public:
  explicit CuttableLink(WORD target) : m_target(target) {
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* in = m_server.nextPendingConnection()) {
        if (held) {
          in->abort();  // as an unreachable service
          continue;
        }
        ++accepted;
        auto* out = new QTcpSocket(this);
        out->connectToHost(QHostAddress::LocalHost, m_target);
        auto pipe = [](QTcpSocket* from, QTcpSocket* to) { to->write(from->readAll()); };
        connect(in, &QTcpSocket::readyRead, out, [=] { pipe(in, out); });
        connect(out, &QTcpSocket::readyRead, in, [=] { pipe(out, in); });
        connect(out, &QTcpSocket::connected, in, [=] { pipe(in, out); });
        connect(in, &QTcpSocket::disconnected, out, &QTcpSocket::abort);
        connect(out, &QTcpSocket::disconnected, in, &QTcpSocket::abort);
        m_pairs.push_back({in, out});
      }
    });
  }
  WORD Port() const { return m_server.serverPort(); }
  void Cut() {
    for (auto& [in, out] : m_pairs) {
      if (in) in->abort();
      if (out) out->abort();
    }
    m_pairs.clear();
  }
  int accepted = 0;
  bool held = false;  // new connections are refused

 private:
  WORD m_target;
  QTcpServer m_server;
  std::vector<std::pair<QPointer<QTcpSocket>, QPointer<QTcpSocket>>> m_pairs;
};

TEST_F(DocShareTest, ALostDocumentConnectionComesBackAndSaysSo) {
  CuttableLink link(service->Port());
  Participant a("Ann");
  ASSERT_EQ(0, a.conf.Login(service->Port(), kRoom, a.name));
  a.account = a.conf.Info()->dwMyAccountID;
  a.LoginDocs(link.Port(), a.account, a.conf.Id());
  ASSERT_TRUE(Eventually([&] { return a.share->State().loggedIn; }));
  EXPECT_EQ(link.accepted, 1);
  EXPECT_FALSE(a.data.Has(-1, DOC_LINK_LOST));

  const int lists = a.files.lists;
  link.Cut();
  ASSERT_TRUE(Eventually([&] { return a.data.Has(-1, DOC_LINK_LOST); }));
  ASSERT_TRUE(Eventually([&] { return a.data.Has(-1, DOC_LINK_BACK); }));
  EXPECT_TRUE(a.share->State().loggedIn);
  EXPECT_EQ(link.accepted, 2);
  // The server may have come back without its files: the disk is read anew,
  // as a re-read; a list asked for afterwards is a plain list again.
  EXPECT_TRUE(Eventually([&] { return a.files.rereads == 1; }));
  EXPECT_EQ(a.files.lists, lists);
  a.share->ReloadList();
  EXPECT_TRUE(Eventually([&] { return a.files.lists == lists + 1; }));
  EXPECT_EQ(a.files.rereads, 1);
  // The new connection serves.
  BYTE root[32] = {};
  a.share->NewFolder(root, "again");
  EXPECT_TRUE(Eventually([&] { return a.files.Has("added again"); }));
}

// Taking up following shows the presenter's view and tells the tab strip so;
// opening a document the server no longer has says so, and the disk list
// that still named it is read again.
TEST_F(DocShareTest, TakingUpFollowingMarksThePresentersViewAndAMissingDocumentSaysSo) {
  struct Texts : ui1test::ToolkitTest {
    static void Load() { SetUpTestSuite(); }
  };
  Texts::Load();
  Participant a("Ann"), b("Ben");
  ASSERT_TRUE(a.Join(service->Port()));
  ASSERT_TRUE(b.Join(service->Port()));
  ASSERT_TRUE(a.BecomePresenter());
  a.share->NewWhiteboard();
  a.share->NewWhiteboard();
  ASSERT_TRUE(
      Eventually([&] { return a.share->State().views.size() == 2 && b.share->State().views.size() == 2; }));
  const DWORD first = a.share->State().views.begin()->first;
  const DWORD second = std::next(a.share->State().views.begin())->first;
  a.share->SetActiveView(second);
  ASSERT_TRUE(Eventually([&] { return b.share->State().sharedActive == second; }));
  b.share->SetActiveView(first);  // Ben looks at his own choice
  ASSERT_EQ(b.share->GetActiveView(), first);
  b.data.Clear();
  b.share->SetFollowLead(1, false);
  EXPECT_EQ(b.share->GetActiveView(), second);
  EXPECT_TRUE(b.data.Has(104, static_cast<int>(second))) << "the tab strip is told which view is shown";

  const int lists = a.files.lists;
  a.data.Clear();
  DocId gone{};
  gone[0] = 0x42;
  ST_DOC_OPEN_INFO info;
  ToWide32(gone, info.wId);
  a.share->Open(&info, 0);
  ASSERT_TRUE(Eventually([&] { return a.data.Has(7, 2); }));
  for (const DocMsg& m : a.data.Msgs())
    if (m.code == 7) {
      EXPECT_EQ(m.text, GetLangText(8852));
    }
  EXPECT_TRUE(Eventually([&] { return a.files.lists > lists; }));
}

// Strokes the room has no more room for: the presenter is told with the
// "refused" text once, not for every stroke after it; once a page is cleared
// and the room is full again he is told again. 2,100 strokes of 4,096 points
// on one whiteboard overflow the room.
TEST_F(DocShareTest, StrokesBeyondWhatTheRoomKeepsAreRefusedAndToldOnce) {
  struct Texts : ui1test::ToolkitTest {
    static void Load() { SetUpTestSuite(); }
  };
  Texts::Load();
  Participant a("Ann");
  ASSERT_TRUE(a.Join(service->Port()));
  ASSERT_TRUE(a.BecomePresenter());
  a.share->NewWhiteboard();
  ASSERT_TRUE(Eventually([&] { return a.share->State().views.size() == 1; }));
  const DWORD view = a.share->State().views.begin()->first;
  Annotation stroke;
  stroke.tool = 1;
  for (int i = 0; i < static_cast<int>(MAX_ANNOT_POINTS); ++i)
    stroke.points.push_back(DocPoint{static_cast<WORD>(i % 10000), static_cast<WORD>(i / 10000)});
  // A laser point after the strokes: its echo says every stroke was answered.
  int lasers = 0;
  auto drawAndWait = [&](int strokes) {
    for (int i = 0; i < strokes; ++i) a.share->SendAnnot(stroke);
    Annotation laser;
    laser.tool = 0;
    laser.points = {DocPoint{static_cast<WORD>(++lasers), 1}};
    a.share->SendAnnot(laser);
    return Eventually([&] { return a.share->State().laser.points == laser.points; }, 60000);
  };
  auto refusals = [&] {
    int n = 0;
    for (const DocMsg& m : a.data.Msgs())
      if (m.code == 7) {
        EXPECT_EQ(m.text, GetLangText(8831));
        EXPECT_EQ(m.stat, 2);
        ++n;
      }
    return n;
  };
  ASSERT_TRUE(drawAndWait(2100));
  const std::size_t kept = a.share->State().views[view].annots[1].size();
  EXPECT_LT(kept, 2100u);
  EXPECT_EQ(refusals(), 1);
  // A cleared page takes strokes again, up to the same bound.
  Annotation clear;
  clear.op = ANNOT_CLEAR;
  a.share->SendAnnot(clear);
  ASSERT_TRUE(drawAndWait(2100));
  EXPECT_EQ(a.share->State().views[view].annots[1].size(), kept);
  EXPECT_EQ(refusals(), 2);
}

// A view closed in the room while my document connection is down is gone from
// my client once the connection is back, without waiting for another change.
TEST_F(DocShareTest, AViewClosedWhileTheConnectionIsDownGoesWhenItIsBack) {
  CuttableLink link(service->Port());
  Participant a("Ann"), b("Ben");
  ASSERT_EQ(0, a.conf.Login(service->Port(), kRoom, a.name));
  a.account = a.conf.Info()->dwMyAccountID;
  a.LoginDocs(link.Port(), a.account, a.conf.Id());
  ASSERT_TRUE(b.Join(service->Port()));
  ASSERT_TRUE(Eventually([&] { return a.share->State().loggedIn; }));
  ASSERT_TRUE(b.BecomePresenter());
  b.share->NewWhiteboard();
  b.share->NewWhiteboard();
  ASSERT_TRUE(
      Eventually([&] { return a.share->State().views.size() == 2 && b.share->State().views.size() == 2; }));
  const DWORD closed = b.share->State().views.begin()->first;
  const DWORD kept = std::next(b.share->State().views.begin())->first;

  link.held = true;
  link.Cut();
  ASSERT_TRUE(Eventually([&] { return a.data.Has(-1, DOC_LINK_LOST); }));
  b.share->CloseView(closed);
  ASSERT_TRUE(Eventually([&] { return b.share->State().views.size() == 1; }));
  EXPECT_EQ(a.share->State().views.size(), 2u) << "no notice can reach Ann now";
  link.held = false;
  ASSERT_TRUE(Eventually([&] { return a.data.Has(-1, DOC_LINK_BACK); }));
  ASSERT_TRUE(Eventually([&] { return a.files.RemovedView(static_cast<int>(closed)); }));
  EXPECT_EQ(a.share->State().views.count(closed), 0u);
  EXPECT_EQ(a.share->State().views.count(kept), 1u);
  EXPECT_FALSE(a.files.RemovedView(static_cast<int>(kept)));
  // Ann showed the closed one (the first to arrive): the one left takes its place.
  EXPECT_TRUE(Eventually([&] { return a.share->GetActiveView() == kept; }));
}

// Flat ODF sources the office program saves as each format of the file filter.
const char* kFlatText = R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2"
 office:mimetype="application/vnd.oasis.opendocument.text">
 <office:body><office:text><text:p>Quarterly figures</text:p></office:text></office:body>
</office:document>
)";
const char* kFlatSheet = R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2"
 office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
 <office:body><office:spreadsheet><table:table table:name="Q1">
  <table:table-row><table:table-cell office:value-type="string"><text:p>North</text:p></table:table-cell>
   <table:table-cell office:value-type="float" office:value="42"><text:p>42</text:p></table:table-cell></table:table-row>
 </table:table></office:spreadsheet></office:body>
</office:document>
)";
const char* kFlatDrawing = R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" office:version="1.2"
 office:mimetype="application/vnd.oasis.opendocument.graphics">
 <office:body><office:drawing><draw:page draw:name="p1">
  <draw:rect svg:x="1cm" svg:y="1cm" svg:width="6cm" svg:height="4cm"/>
 </draw:page></office:drawing></office:body>
</office:document>
)";

// One file of every kind the upload dialog offers goes through the whole
// conversion to page images.
TEST(DocConversion, EveryKindTheFileDialogOffersConvertsToPages) {
  QTemporaryDir dir;
  const QString d = dir.path();
  // One office, kept running, builds the office files and converts them: each
  // job is handed to it, so the test does not start the office twenty times.
  const QString profile = QDir(d).filePath("profile-convert");
  COfficeServer office;
  ASSERT_TRUE(office.Ready(FindOffice(ConvertOptions()), profile, 120000, nullptr)) << "no office suite";
  auto build = [&](const char* base, const char* flat, const char* flatExt, const char* format) {
    return BuildOffice(d, base, flat, flatExt, format, profile);
  };
  auto image = [&](const char* name, const char* format) {
    QImage img(64, 48, QImage::Format_RGB32);
    img.fill(Qt::darkCyan);
    const QString path = QDir(d).filePath(QString::fromLatin1(name));
    return img.save(path, format) ? path : QString();
  };
  auto bytes = [&](const char* name, const QByteArray& data) {
    QFile f(QDir(d).filePath(QString::fromLatin1(name)));
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size() ? f.fileName() : QString();
  };
  // The smallest GIF: one white pixel.
  const QByteArray gif = QByteArray::fromHex(
      "47494638396101000100800000ffffff00000021f90401000000002c00000000010001000002024401003b");
  const QString ppt = build("deck", kFlatSlides, "fodp", "ppt");
  QString dps;
  if (!ppt.isEmpty()) {
    dps = QDir(d).filePath("deck.dps");
    QFile::copy(ppt, dps);
  }
  const QString files[] = {
      build("letter", kFlatText, "fodt", "doc"),
      MakeDocx(QDir(d).filePath("report.docx")),
      ppt,
      build("deck2", kFlatSlides, "fodp", "pptx"),
      build("sheet", kFlatSheet, "fods", "xls"),
      build("sheet2", kFlatSheet, "fods", "xlsx"),
      TestDocs::Get().pdf,
      build("letter2", kFlatText, "fodt", "rtf"),
      dps,
      bytes("notes.txt", "Agenda\nOne\nTwo\n"),
      image("a.bmp", "BMP"),
      image("a.jpg", "JPG"),
      image("b.jpeg", "JPEG"),
      build("shape", kFlatDrawing, "fodg", "emf"),
      image("a.cur", "CUR"),
      build("shape2", kFlatDrawing, "fodg", "wmf"),
      image("a.png", "PNG"),
      bytes("a.gif", gif),
  };
  ConvertOptions options;
  options.profileDir = profile;
  for (const QString& file : files) {
    ASSERT_FALSE(file.isEmpty()) << "a test file could not be built";
    SCOPED_TRACE(file.toStdString());
    EXPECT_TRUE(ContentMatchesName(file, file));
    const QString out = QDir(d).filePath(QFileInfo(file).fileName() + ".pages");
    QDir().mkpath(out);
    int pages = 0;
    EXPECT_EQ(ConvertToPages(file, KindOf(file), out, options, 8, {}, nullptr, pages), CONVERT_OK);
    EXPECT_GE(pages, 1);
    EXPECT_FALSE(QImage(PagePath(out, 1)).isNull());
  }
}

}  // namespace
