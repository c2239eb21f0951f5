// Uploads into the network disk that the disk changes under while the bytes
// come in.
#include <QDirIterator>
#include <QImageReader>
#include <QTemporaryDir>
#include <fstream>

#include "RawDocs.h"

using namespace kztest;

namespace {

DocId NewFolder(RawDocConn& doc, const DocId& parent, const std::string& name) {
  std::size_t before = 0;
  {
    std::lock_guard lock(doc.mu);
    before = doc.added.size();
  }
  CFrameWriter w(C_DOC_NEWFOLDER);
  WriteId(w, parent);
  w.Str(name, MAX_DOC_NAME);
  if (!doc.Send(w.Finish()) || !doc.WaitUntil([&] { return doc.added.size() > before; })) return DocId{};
  std::lock_guard lock(doc.mu);
  return doc.added[before];
}

// The page images under a folder and its subfolders.
int PagesUnder(const QString& dir) {
  int n = 0;
  for (QDirIterator it(dir, {"*.png"}, QDir::Files, QDirIterator::Subdirectories); it.hasNext(); it.next())
    ++n;
  return n;
}

// The page images under a folder, by size.
std::vector<QSize> PageSizesUnder(const QString& dir) {
  std::vector<QSize> sizes;
  for (QDirIterator it(dir, {"*.png"}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
    sizes.push_back(QImageReader(it.next()).size());
  return sizes;
}

// The peak resident memory of this process (the service runs in it) since
// ResetPeak, in MiB.
void ResetPeak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}
long PeakMiB() {
  std::ifstream status("/proc/self/status");
  std::string key;
  long kib = -1;
  while (status >> key) {
    if (key == "VmHWM:") {
      status >> kib;
      break;
    }
  }
  return kib / 1024;
}

// Waits until the connection's upload is converted or failed: 4 or 8.
int Outcome(RawDocConn& doc) {
  int outcome = 0;
  doc.WaitUntil(
      [&] {
        outcome = Notices(doc, 4) ? 4 : Notices(doc, 8) ? 8 : 0;
        return outcome != 0;
      },
      180000);
  return outcome;
}

}  // namespace

// The upload's folder, or the folder above it, is deleted between the
// upload's last bytes and its end: the upload is refused with the failure
// notice, nothing is converted, and no pages stay in the store's folder.
TEST(ServiceDocumentUploadTest, AnUploadWhoseFolderWentMeanwhileIsRefusedAndLeavesNoPages) {
  const struct {
    const char* name;
    bool deleteAbove;  // the folder above the upload's folder is deleted
  } cases[] = {{"its folder deleted", false}, {"the folder above deleted", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The store keeps its files in a private folder under the temporary folder.
    QTemporaryDir tmp;
    const QByteArray oldTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", tmp.path().toUtf8());
    auto service = StartService();
    qputenv("TMPDIR", oldTmp);
    const WORD port = service->Port();
    RawGuest guest(port, 100, "uploader");
    ASSERT_TRUE(guest.In());
    RawDocConn doc(port, guest);
    ASSERT_TRUE(doc.loggedIn);
    doc.Read();
    const DocId above = NewFolder(doc, DocId{}, "above");
    ASSERT_FALSE(IsZero(above));
    const DocId folder = NewFolder(doc, above, "incoming");
    ASSERT_FALSE(IsZero(folder));

    ASSERT_EQ(1u, Upload(doc, folder, PdfOfPages(3), "three.pdf", false));
    const DocId gone = c.deleteAbove ? above : folder;
    CFrameWriter del(C_DOC_DELETE);
    WriteId(del, gone);
    ASSERT_TRUE(doc.Send(del.Finish()));
    ASSERT_TRUE(doc.WaitUntil([&] { return doc.items[folder].back() == 2; })) << "the folder is not deleted";
    EndUpload(doc, 1);

    auto failed = [&] {
      for (const auto& [code, stat] : doc.notices)
        if (code == 8 && stat == 8) return true;
      return false;
    };
    ASSERT_TRUE(doc.WaitUntil([&] { return failed() || !doc.ready.empty(); }, 60000));
    {
      std::lock_guard lock(doc.mu);
      EXPECT_TRUE(failed());
      EXPECT_TRUE(doc.ready.empty()) << "a document under a folder that is gone is ready";
      EXPECT_EQ(doc.added.size(), 2u) << "a document under a folder that is gone was added";
    }
    EXPECT_EQ(PagesUnder(tmp.path()), 0);
  }
}

// A tiny PDF whose one page is very narrow and very tall: its image at the
// full width would take gigabytes. Each page is drawn within the page box
// (1280 x 5120 px) or, when a side would be under a pixel, fails the
// conversion; the service never holds more than 256 MB on the way.
TEST(ServiceDocumentUploadTest, APageOfAnyShapeIsDrawnWithinThePageBoxOrFails) {
  const struct {
    int width, height;  // points
    QSize image;        // empty: the conversion fails
  } cases[] = {
      {45, 14400, {16, 5120}}, {100, 14400, {36, 5120}}, {10, 14400, {4, 5120}},
      {1, 14400, {}},          {14400, 1, {}},           {1000, 1000, {1280, 1280}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " points");
    QTemporaryDir tmp;
    const QByteArray oldTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", tmp.path().toUtf8());
    auto service = StartService();
    qputenv("TMPDIR", oldTmp);
    const WORD port = service->Port();
    RawGuest guest(port, 100, "uploader");
    ASSERT_TRUE(guest.In());
    RawDocConn doc(port, guest);
    ASSERT_TRUE(doc.loggedIn);
    doc.Read();
    ResetPeak();
    ASSERT_NE(0u, Upload(doc, DocId{}, PdfOfPages(1, c.width, c.height), "tall.pdf"));
    const int outcome = Outcome(doc);
    EXPECT_LT(PeakMiB(), 256);
    if (c.image.isEmpty()) {
      EXPECT_EQ(outcome, 8) << "a page that cannot be drawn was converted";
      EXPECT_TRUE(PageSizesUnder(tmp.path()).empty());
    } else {
      EXPECT_EQ(outcome, 4);
      EXPECT_EQ(PageSizesUnder(tmp.path()), std::vector<QSize>{c.image});
    }
  }
}

// A room converts one upload at a time, whoever sends it: a guest who entered
// twice (eve and eve2) holds one conversion slot, not both. While eve's long
// upload converts, her second upload on another document connection, the
// upload of her second login and that of another member of the room are told
// "busy"; an upload in another room converts beside hers.
TEST(ServiceDocumentUploadTest, ARoomHoldsOneConversionAtATime) {
  auto service = StartService();
  const WORD port = service->Port();
  RawGuest eve(port, 100, "eve"), eve2(port, 100, "eve2"), bob(port, 100, "bob"), carol(port, 300, "carol");
  ASSERT_TRUE(eve.In() && eve2.In() && bob.In() && carol.In());
  RawDocConn first(port, eve), second(port, eve), again(port, eve2), bobs(port, bob), carols(port, carol);
  for (RawDocConn* d : {&first, &second, &again, &bobs, &carols}) {
    ASSERT_TRUE(d->loggedIn);
    d->Read();
  }
  // The second connection's upload is all sent but not ended.
  const DWORD waiting = Upload(second, DocId{}, PdfOfPages(1), "one.pdf", false);
  ASSERT_NE(0u, waiting);
  ASSERT_NE(0u, Upload(first, DocId{}, PdfOfPages(200), "long.pdf"));
  ASSERT_TRUE(first.WaitUntil([&] { return Notices(first, 1) == 1; }));
  EndUpload(second, waiting);
  // Refused at their beginning too while the first one converts (a slot is free).
  EXPECT_EQ(0u, Upload(second, DocId{}, PdfOfPages(1), "again.pdf"));
  for (RawDocConn* busy : {&again, &bobs}) {
    EXPECT_EQ(0u, Upload(*busy, DocId{}, PdfOfPages(1), "same room.pdf"));
    std::lock_guard lock(busy->mu);
    EXPECT_EQ(Notices(*busy, 6), 1);
    EXPECT_EQ(busy->uploads.back().second, DOC_ERR_BUSY);
  }
  ASSERT_NE(0u, Upload(carols, DocId{}, PdfOfPages(1), "other room.pdf"));
  EXPECT_EQ(Outcome(carols), 4);
  EXPECT_EQ(Outcome(first), 4);
  std::lock_guard lock(second.mu);
  EXPECT_EQ(Notices(second, 6), 2);
  EXPECT_EQ(Notices(second, 1), 0) << "his second upload was converted beside his first";
  EXPECT_EQ(second.uploads.back().second, DOC_ERR_BUSY);
}

// What a room's disk keeps of converted documents is bounded: an upload
// that would pass the bound fails, and once the room is full an upload is
// refused at its beginning, until a document is deleted.
TEST(ServiceDocumentUploadTest, ARoomsStoredPagesAreBounded) {
  auto service = StartService([](CServiceConfig& c) { c.limits.roomPages = 10; });
  const WORD port = service->Port();
  RawGuest guest(port, 100, "uploader");
  ASSERT_TRUE(guest.In());
  RawDocConn doc(port, guest);
  ASSERT_TRUE(doc.loggedIn);
  doc.Read();
  const struct {
    int pages;
    int outcome;  // 4 converted, 8 failed, 0 refused at the beginning
  } uploads[] = {{6, 4}, {5, 8}, {4, 4}, {1, 0}};
  for (const auto& u : uploads) {
    SCOPED_TRACE(std::to_string(u.pages) + " pages");
    int done = 0, failed = 0;
    {
      std::lock_guard lock(doc.mu);
      done = Notices(doc, 4);
      failed = Notices(doc, 8);
    }
    const DWORD id = Upload(doc, DocId{}, PdfOfPages(u.pages), "pages.pdf");
    if (u.outcome == 0) {
      EXPECT_EQ(0u, id);
      std::lock_guard lock(doc.mu);
      EXPECT_EQ(doc.uploads.back().second, DOC_ERR_TOO_LARGE);
      continue;
    }
    ASSERT_NE(0u, id);
    ASSERT_TRUE(doc.WaitUntil([&] { return Notices(doc, 4) > done || Notices(doc, 8) > failed; }, 60000));
    std::lock_guard lock(doc.mu);
    EXPECT_EQ(Notices(doc, u.outcome), (u.outcome == 4 ? done : failed) + 1);
  }
  // A document deleted makes room again.
  DocId first{};
  {
    std::lock_guard lock(doc.mu);
    ASSERT_FALSE(doc.ready.empty());
    first = doc.ready.front();
  }
  CFrameWriter del(C_DOC_DELETE);
  WriteId(del, first);
  ASSERT_TRUE(doc.Send(del.Finish()));
  ASSERT_TRUE(doc.WaitUntil([&] { return !doc.items[first].empty() && doc.items[first].back() == 2; }));
  EXPECT_NE(0u, Upload(doc, DocId{}, PdfOfPages(1), "one.pdf"));
}
