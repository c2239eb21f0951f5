// Uploads into the network disk that the disk changes under while the bytes
// come in.
#include <QDirIterator>
#include <QTemporaryDir>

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

    Upload(doc, folder, PdfOfPages(3), "three.pdf", false);
    const DocId gone = c.deleteAbove ? above : folder;
    CFrameWriter del(C_DOC_DELETE);
    WriteId(del, gone);
    ASSERT_TRUE(doc.Send(del.Finish()));
    ASSERT_TRUE(doc.WaitUntil([&] { return doc.items[folder].back() == 2; })) << "the folder is not deleted";
    CFrameWriter end(C_DOC_UPLOAD_END);
    end.U32(1);
    ASSERT_TRUE(doc.Send(end.Finish()));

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
