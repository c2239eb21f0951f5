// What a hostile guest cannot do to the document store: flood it with strokes
// until the service holds gigabytes, or have his document connections read
// nothing while their catch-up and everything after it piles up; and what a
// presenter keeps all the same.
#include "RawDocs.h"

using namespace kztest;

namespace {

constexpr std::size_t kMiB = 1024 * 1024;

std::size_t Held(const CMeetingService& service) {
  const auto f = service.GetFigures();
  return f.queuedBytes + f.strokeBytes + f.docBacklogBytes;
}

// Sends the frames in writes of about 1 MiB.
void SendAll(RawDocConn& doc, const std::vector<const std::vector<BYTE>*>& frames) {
  std::vector<BYTE> batch;
  for (const auto* f : frames) {
    batch.insert(batch.end(), f->begin(), f->end());
    if (batch.size() >= kMiB) {
      ASSERT_TRUE(doc.Send(batch));
      batch.clear();
    }
  }
  if (!batch.empty()) {
    ASSERT_TRUE(doc.Send(batch));
  }
}

}  // namespace

// The attack: nobody presents, so a guest is the presenter at once; he opens
// 16 whiteboards and sends 2,000 strokes of 4,096 points to each (32,000
// strokes, 512 MiB). Three late joiners' document connections read nothing;
// then he clears the boards and floods them again.
TEST(ServiceDocumentBoundsTest, AStrokeFloodIsRefusedAndConnectionsThatReadNothingAreDropped) {
  constexpr int kBoards = 16, kStrokes = 2000;
  constexpr std::size_t kPoints = 4096;
  constexpr std::size_t kUnder = 256 * kMiB;
  auto service = StartService();
  const WORD port = service->Port();
  RawGuest guest(port, 100, "flooder");
  ASSERT_TRUE(guest.In());
  ASSERT_TRUE(guest.TakeLead());
  RawDocConn doc(port, guest);
  ASSERT_TRUE(doc.loggedIn);
  doc.Read();
  for (int i = 0; i < kBoards; ++i) {
    CFrameWriter w(C_DOC_WHITEBOARD);
    w.Str("board", MAX_DOC_NAME);
    ASSERT_TRUE(doc.Send(w.Finish()));
  }
  ASSERT_TRUE(doc.WaitUntil([&] { return doc.views.size() == kBoards; }));
  std::vector<std::vector<BYTE>> strokes, clears;
  for (DWORD v : doc.views) {
    strokes.push_back(StrokeFrame(v, 1, kPoints));
    clears.push_back(StrokeFrame(v, 1, 0, ANNOT_CLEAR));
  }
  std::vector<const std::vector<BYTE>*> flood;
  for (int s = 0; s < kStrokes; ++s)
    for (const auto& f : strokes) flood.push_back(&f);

  // Every stroke is answered: its echo, or a refusal.
  int answered = 0;
  SendAll(doc, flood);
  ASSERT_TRUE(doc.WaitUntil(
      [&] { return doc.strokesAdded + Refused(doc, C_DOC_ANNOT, DOC_ERR_TOO_LARGE) == kBoards * kStrokes; },
      120000));
  int kept = 0;
  {
    std::lock_guard lock(doc.mu);
    kept = doc.strokesAdded;
    answered = kept + Refused(doc, C_DOC_ANNOT, DOC_ERR_TOO_LARGE);
    EXPECT_GT(Refused(doc, C_DOC_ANNOT, DOC_ERR_TOO_LARGE), 0) << "nothing refused of " << answered;
  }
  EXPECT_LT(Held(*service), kUnder) << kept << " strokes kept";

  // Late joiners whose document connections read nothing after their login.
  std::vector<std::unique_ptr<RawGuest>> late;
  std::vector<std::unique_ptr<RawDocConn>> stalled;
  for (int i = 0; i < 3; ++i) {
    late.push_back(std::make_unique<RawGuest>(port, 100, "late " + std::to_string(i)));
    ASSERT_TRUE(late.back()->In());
    stalled.push_back(std::make_unique<RawDocConn>(port, *late.back(), 4096));
    ASSERT_TRUE(stalled.back()->loggedIn);
  }
  EXPECT_LT(Held(*service), kUnder);

  // Cleared boards drawn full again, three times: what piles up for them
  // outgrows any catch-up.
  constexpr int kRefill = 140;  // strokes a board, a little more than the room keeps
  std::vector<const std::vector<BYTE>*> refill;
  for (const auto& f : clears) refill.push_back(&f);
  for (int s = 0; s < kRefill; ++s)
    for (const auto& f : strokes) refill.push_back(&f);
  for (int round = 0; round < 3; ++round) {
    SendAll(doc, refill);
    answered += kBoards * kRefill;
    ASSERT_TRUE(doc.WaitUntil(
        [&] { return doc.strokesAdded + Refused(doc, C_DOC_ANNOT, DOC_ERR_TOO_LARGE) == answered; }));
    EXPECT_LT(Held(*service), kUnder);
  }
  // Read now, they end after what the socket buffers held.
  for (auto& s : stalled) EXPECT_TRUE(s->sock.ReadUntilClosed()) << "a connection that reads nothing stays";
  // The flooder's own connection, which reads, stays.
  EXPECT_FALSE(doc.closed);
}

// A presenter drawing on every page of a 100-page document: 100 pages x 40
// strokes x 1,000 points. He keeps all he drew, and a late joiner who reads
// gets it all.
TEST(ServiceDocumentBoundsTest, APresenterKeepsEveryStrokeOfAHundredPagesAndALateJoinerGetsThemAll) {
  constexpr int kPages = 100, kStrokes = 40;
  constexpr std::size_t kPoints = 1000;
  auto service = StartService();
  const WORD port = service->Port();
  RawGuest presenter(port, 100, "presenter");
  ASSERT_TRUE(presenter.In());
  ASSERT_TRUE(presenter.TakeLead());
  RawDocConn doc(port, presenter);
  ASSERT_TRUE(doc.loggedIn);
  doc.Read();
  Upload(doc, DocId{}, PdfOfPages(kPages), "hundred.pdf");
  ASSERT_TRUE(doc.WaitUntil([&] { return !doc.ready.empty(); }, 120000));
  CFrameWriter open(C_DOC_OPEN);
  WriteId(open, doc.ready.front());
  open.U8(0);
  ASSERT_TRUE(doc.Send(open.Finish()));
  ASSERT_TRUE(doc.WaitUntil([&] { return doc.views.size() == 1; }));
  const DWORD view = doc.views.front();
  std::vector<std::vector<BYTE>> pages;
  for (int p = 1; p <= kPages; ++p) pages.push_back(StrokeFrame(view, static_cast<WORD>(p), kPoints));
  std::vector<const std::vector<BYTE>*> drawn;
  for (const auto& f : pages)
    for (int s = 0; s < kStrokes; ++s) drawn.push_back(&f);
  SendAll(doc, drawn);
  ASSERT_TRUE(doc.WaitUntil(
      [&] { return doc.strokesAdded + Refused(doc, C_DOC_ANNOT, DOC_ERR_TOO_LARGE) == kPages * kStrokes; },
      120000));
  EXPECT_EQ(doc.strokesAdded, kPages * kStrokes);

  RawGuest joiner(port, 100, "joiner");
  ASSERT_TRUE(joiner.In());
  RawDocConn late(port, joiner);
  ASSERT_TRUE(late.loggedIn);
  late.Read();
  EXPECT_TRUE(late.WaitUntil([&] { return late.strokesAdded == kPages * kStrokes; }))
      << late.strokesAdded << " of " << kPages * kStrokes;
  EXPECT_FALSE(late.closed);
}

// A document's view drawn until the room keeps no more strokes, then closed
// or its document deleted: the room takes strokes again either way.
TEST(ServiceDocumentBoundsTest, AViewThatGoesGivesItsStrokesBackToTheRoom) {
  constexpr int kPages = 4, kStrokes = 600;  // 4 x 600 x 16 KiB: more than the room keeps
  const struct {
    const char* name;
    bool deleteDocument;
  } cases[] = {{"the view closed", false}, {"its document deleted", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto service = StartService();
    const WORD port = service->Port();
    RawGuest presenter(port, 100, "presenter");
    ASSERT_TRUE(presenter.In());
    ASSERT_TRUE(presenter.TakeLead());
    RawDocConn doc(port, presenter);
    ASSERT_TRUE(doc.loggedIn);
    doc.Read();
    Upload(doc, DocId{}, PdfOfPages(kPages), "four.pdf");
    ASSERT_TRUE(doc.WaitUntil([&] { return !doc.ready.empty(); }, 120000));
    const DocId id = doc.ready.front();
    CFrameWriter open(C_DOC_OPEN);
    WriteId(open, id);
    open.U8(0);
    ASSERT_TRUE(doc.Send(open.Finish()));
    ASSERT_TRUE(doc.WaitUntil([&] { return doc.views.size() == 1; }));
    const DWORD view = doc.views.front();
    std::vector<std::vector<BYTE>> pages;
    for (int p = 1; p <= kPages; ++p) pages.push_back(StrokeFrame(view, static_cast<WORD>(p), 4096));
    std::vector<const std::vector<BYTE>*> drawn;
    for (const auto& f : pages)
      for (int s = 0; s < kStrokes; ++s) drawn.push_back(&f);
    SendAll(doc, drawn);
    ASSERT_TRUE(doc.WaitUntil(
        [&] { return doc.strokesAdded + Refused(doc, C_DOC_ANNOT, DOC_ERR_TOO_LARGE) == kPages * kStrokes; },
        120000));
    ASSERT_GT(Refused(doc, C_DOC_ANNOT, DOC_ERR_TOO_LARGE), 0) << "the room kept every stroke";

    if (c.deleteDocument) {
      CFrameWriter del(C_DOC_DELETE);
      WriteId(del, id);
      ASSERT_TRUE(doc.Send(del.Finish()));
    } else {
      CFrameWriter close(C_DOC_CLOSE);
      close.U32(view);
      ASSERT_TRUE(doc.Send(close.Finish()));
    }
    CFrameWriter board(C_DOC_WHITEBOARD);
    board.Str("board", MAX_DOC_NAME);
    ASSERT_TRUE(doc.Send(board.Finish()));
    ASSERT_TRUE(doc.WaitUntil([&] { return doc.views.size() == 2; }));
    int added = 0, refused = 0;
    DWORD boardView = 0;
    {
      std::lock_guard lock(doc.mu);
      added = doc.strokesAdded;
      refused = Refused(doc, C_DOC_ANNOT, DOC_ERR_TOO_LARGE);
      boardView = doc.views.back();
    }
    ASSERT_TRUE(doc.Send(StrokeFrame(boardView, 1, 4096)));
    ASSERT_TRUE(doc.WaitUntil([&] {
      return doc.strokesAdded + Refused(doc, C_DOC_ANNOT, DOC_ERR_TOO_LARGE) == added + refused + 1;
    }));
    EXPECT_EQ(doc.strokesAdded, added + 1) << "a stroke on a new board is refused";
    EXPECT_LT(service->GetFigures().strokeBytes, kMiB)
        << "the room still counts the strokes of a view that is gone";
  }
}
