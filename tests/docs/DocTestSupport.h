// A real meeting-service, participants with a conference client and a
// document-share component each, and documents built by the tests.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMouseEvent>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QUrl>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>
#include <functional>
#include <mutex>

#include "components/ComponentHandlers.h"
#include "components/docshare/DocShare.h"
#include "service/ServiceTestUtil.h"

namespace kzdoctest {

using namespace kzdoc;

// Polls (running queued GUI calls) until pred holds; false after ms.
template <class Pred>
bool Eventually(Pred pred, int ms = 20000) {
  // QElapsedTimer runs on a monotonic clock, so a change of the system time during a test neither
  // shortens nor stretches the wait.
  QElapsedTimer t;
  t.start();
  while (!pred()) {
    // The deadline is looked at after pred has failed, so a state reached during the last sleep
    // still counts. A pred that itself blocks is not cut short.
    if (t.elapsed() > ms) return false;
    // Calls queued to this thread run here. Sleeping alone would leave them waiting, and a pred
    // that depends on one would time out.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(5);
  }
  return true;
}

// Pointer input as the window system would deliver it.
inline void Mouse(QWidget* w, QEvent::Type type, QPoint pos) {
  // A move has no button that caused it, yet the left one is reported as held below, so a move
  // sent here is a drag. A release is the reverse: the left button caused it and is no longer
  // held.
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent e(type, QPointF(pos), w->mapToGlobal(QPointF(pos)), button, held, Qt::NoModifier);
  // sendEvent delivers at once and takes no ownership, so the event can live on the stack and the
  // widget has handled it when this returns.
  QCoreApplication::sendEvent(w, &e);
}
inline void Click(QWidget* w, QPoint pos) {
  Mouse(w, QEvent::MouseButtonPress, pos);
  Mouse(w, QEvent::MouseButtonRelease, pos);
}
inline void Pause(int ms) {
  // For checks that something does not happen: events keep running for the whole time, so a late
  // result would still arrive and be seen.
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(5);
  }
}

// One record for three callbacks. A login or link result has code -1 and its value in stat; a
// notice has code 100 + type, its kind in stat and its value as text; a message keeps its own
// code, stat and text.
struct DocMsg {
  int code, stat;
  QString text;
};

// Records what the component reports to the conference controller.
class RecordingData : public IJVDataHandleMsg {
 public:
  void OnWbMsgResult(int value, int) override { Add({-1, value, {}}); }
  int GetMainShowCmd() override { return 1; }
  void OnShowToolBox(BYTE) override {}
  void OnToolBoxState(WORD state) override { zoom = state; }
  void OnDocNotify(int type, int kind, int value) override {
    // Runs before the notice is recorded and without mu held, so the hook may call Has() on this
    // recorder without a deadlock, but does not find this notice yet.
    if (onNotify) onNotify(type);
    // The offset keeps notice types apart from message codes: type 2 with kind 1 is found by
    // Has(102, 1). The value is kept as text, which Has() does not compare.
    Add({100 + type, kind, QString::number(value)});
  }
  // Called with each notice's type, on the component's thread (set before use).
  std::function<void(int)> onNotify;
  void OnDocReady(const void* id) override {
    std::lock_guard lock(mu);
    ready.push_back(FromWide32(id));
  }
  void OnDocMessage(int code, const QString& msg, int stat) override { Add({code, stat, msg}); }

  void Add(DocMsg m) {
    std::lock_guard lock(mu);
    msgs.push_back(std::move(m));
  }
  // Matches a record made since the last Clear(), whatever its text or position. Call Clear()
  // before the action under test, or an older record with the same pair satisfies the wait.
  bool Has(int code, int stat) {
    std::lock_guard lock(mu);
    for (auto& m : msgs)
      if (m.code == code && m.stat == stat) return true;
    return false;
  }
  // Returns a copy made under the lock, so the caller can walk it while callbacks go on appending.
  std::vector<DocId> Ready() {
    std::lock_guard lock(mu);
    return ready;
  }
  std::vector<DocMsg> Msgs() {
    std::lock_guard lock(mu);
    return msgs;
  }
  // Leaves zoom and onNotify as they are; just the two lists are emptied.
  void Clear() {
    std::lock_guard lock(mu);
    msgs.clear();
    ready.clear();
  }
  // Stays -1 until a tool box state arrives. Atomic because tests read it without taking mu.
  std::atomic<int> zoom{-1};

 private:
  std::mutex mu;
  std::vector<DocMsg> msgs;
  std::vector<DocId> ready;
};

// Records the file-list callbacks.
class RecordingFiles : public IFileListHandle {
 public:
  void OnFileDeleted(const BYTE* id) override { Log("deleted", FromWide32(id)); }
  // The name follows the verb, so Has("renamed") finds a rename to whatever name and Has("renamed
  // x") one whose new name begins with x.
  void OnFileRenamed(const BYTE* id, const QString& name) override { Log("renamed " + name, FromWide32(id)); }
  void OnFileMoved(const BYTE* id, const BYTE*, const BYTE*) override { Log("moved", FromWide32(id)); }
  void OnFileList(const BYTE* data, int length) override {
    std::lock_guard lock(mu);
    list.clear();
    // Null data means an empty list: the old one is already cleared, and the count below rises all
    // the same.
    if (data) ParseListBlob(data, static_cast<std::size_t>(length), list);
    // Raised after the list is filled and with mu still held: a test that sees the new count and
    // then calls List() gets this list or a later one.
    ++lists;
  }
  void OnFileListReread(const BYTE* data, int length) override {
    std::lock_guard lock(mu);
    list.clear();
    if (data) ParseListBlob(data, static_cast<std::size_t>(length), list);
    ++rereads;
  }
  void OnFileAdded(const BYTE* id, int, BYTE, const BYTE*, BYTE, WORD pages, int, int, const QString& name,
                   const QString&, int) override {
    // The page count goes behind the name, so a two-page report.docx is logged as "added
    // report.docx 2" and a prefix check can leave the count out.
    Log("added " + name + " " + QString::number(pages), FromWide32(id));
  }
  void OnFileStatus(const BYTE*, WORD) override {}
  // View events carry an empty document id and their number in view; file events leave view at 0.
  void OnAddDocView(const QString& name, int viewId) override { Log("view+ " + name, {}, viewId); }
  void OnRemoveDocView(int viewId, BYTE) override { Log("view-", {}, viewId); }

  struct Event {
    QString what;
    DocId id;
    int view;
  };
  void Log(const QString& what, DocId id, int view = 0) {
    std::lock_guard lock(mu);
    events.push_back({what, id, view});
  }
  // Looks through the events since construction, as this recorder has no Clear(). A prefix also
  // matches longer names: "added a" finds "added again 0".
  bool Has(const QString& prefix) {
    std::lock_guard lock(mu);
    for (auto& e : events)
      if (e.what.startsWith(prefix)) return true;
    return false;
  }
  bool RemovedView(int view) {
    std::lock_guard lock(mu);
    for (auto& e : events)
      if (e.what == "view-" && e.view == view) return true;
    return false;
  }
  std::vector<ListRecord> List() {
    std::lock_guard lock(mu);
    return list;
  }
  std::atomic<int> lists{0};
  std::atomic<int> rereads{0};  // lists read again after a re-login

 private:
  std::mutex mu;
  std::vector<Event> events;
  std::vector<ListRecord> list;
};

// Both logins of a participant name this room; the document login has to be for the room the
// conference login entered.
constexpr int kRoom = 100;

// One participant: conference client, document window and component.
struct Participant {
  explicit Participant(const char* name) : name(name) {
    window.resize(900, 700);
    // Both handlers are set before a login can start, so the component's first reports already
    // reach the recorders.
    share = std::make_unique<CDocShare>(&window, 0);
    share->SetDataHandler(&data);
    share->SetHandler(&files);
  }
  // Ends the component while the window and the recorders it holds pointers to still exist.
  ~Participant() { share.reset(); }

  // Joins the room and logs the component in.
  bool Join(WORD port) {
    // The conference login comes first because the document login needs the account and user id it
    // hands out.
    if (conf.Login(port, kRoom, name) != 0) return false;
    account = conf.Info()->dwMyAccountID;
    LoginDocs(port, account, conf.Id());
    // Login is answered later, so success is read from the component's state, with Eventually's
    // default limit of 20 seconds.
    return Eventually([&] { return share->State().loggedIn; });
  }
  // Asks the component for a document login to the room under an account,
  // presenting the ticket of the conference login with that user id.
  void LoginDocs(WORD port, DWORD accountId, WORD userId) {
    // A named local keeps the characters behind pszAddrA alive until Login has returned.
    const std::u16string host = u"127.0.0.1";
    ST_DOC_LOGIN login;
    login.nAccountID = static_cast<int>(accountId);
    login.nConfID = kRoom;
    login.wPortA = port;
    login.pszAddrA = host.c_str();
    login.wUserID = userId;
    share->Login(&login);
  }
  bool BecomePresenter() {
    conf.cs->ApplyLead();
    // The presenter does not follow: 0 switches following off and true marks this side as the
    // leader. The view is then made operable and leading before the service's answer is awaited.
    share->SetFollowLead(0, true);
    share->GetDocView()->SetOperable(1);
    share->GetDocView()->SetLeader(1);
    // The service handles frames in order: the next document request sees the role.
    return conf.WaitFor(kztest::OfType(CSMSG_LEADING_STATUS)).has_value();
  }
  // The cast is unchecked and holds as long as the component's view object is a CDocView.
  CDocView* View() { return static_cast<CDocView*>(share->GetDocView()); }

  const char* name;
  kztest::TestClient conf;
  QWidget window;
  RecordingData data;
  RecordingFiles files;
  // Declared after window, data and files, which its construction and handlers use.
  std::unique_ptr<CDocShare> share;
  DWORD account = 0;
};

// Two pages; page 2 carries a red block in its upper half, page 1 none.
inline void MakePdf(const QString& path) {
  QPdfWriter pdf(path);
  pdf.setPageSize(QPageSize(QPageSize::A4));
  // At 72 dots per inch one unit is one point. The red block of 400 x 200 is then about 16 % of an
  // A4 page of 595 x 842, far above the 2 % the upload test asks for.
  pdf.setResolution(72);
  // Declared after the writer and so destroyed before it, which ends the painting; the file is
  // complete when the function returns.
  QPainter p(&pdf);
  p.setFont(QFont(QStringLiteral("DejaVu Sans"), 24));
  p.drawText(60, 100, QStringLiteral("Page one"));
  pdf.newPage();
  p.drawText(60, 100, QStringLiteral("Page two"));
  p.fillRect(QRect(60, 150, 400, 200), QColor(255, 0, 0));
}

// Share of clearly red pixels.
inline double RedShare(const QImage& img) {
  // -1 lies outside the range of a share but still passes an upper bound such as "< 0.001", so
  // check for a null image first.
  if (img.isNull()) return -1;
  long red = 0;
  const QImage im = img.convertToFormat(QImage::Format_RGB32);
  // Every second pixel of every second row is enough: 1280 x 720 gives 640 * 360 = 230400 samples.
  // With even sides the divisor below is exactly that number.
  for (int y = 0; y < im.height(); y += 2)
    for (int x = 0; x < im.width(); x += 2) {
      QRgb c = im.pixel(x, y);
      // The margins admit reds blurred by scaling. White fails on green and blue, black on red.
      if (qRed(c) > 200 && qGreen(c) < 80 && qBlue(c) < 80) ++red;
    }
  return double(red) / ((im.width() / 2) * (im.height() / 2));
}

// A zip archive with stored (uncompressed) entries: enough for an office file.
inline QByteArray StoredZip(const std::vector<std::pair<QByteArray, QByteArray>>& entries) {
  // The CRC-32 that ZIP prescribes, bit by bit. The mask 0 - (c & 1) is all ones when the low bit
  // is set and 0 otherwise, so the polynomial is applied just then. Empty data gives 0.
  auto crc32 = [](const QByteArray& d) {
    quint32 c = 0xFFFFFFFFu;
    for (char ch : d) {
      c ^= static_cast<quint8>(ch);
      for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
  };
  QByteArray out, central;
  // ZIP numbers are little-endian: 0x04034b50 comes out as the bytes 50 4B 03 04, "PK" and 3, 4.
  auto u16 = [](QByteArray& b, quint16 v) { b.append(char(v & 0xFF)).append(char(v >> 8)); };
  auto u32 = [&](QByteArray& b, quint32 v) {
    u16(b, quint16(v & 0xFFFF));
    u16(b, quint16(v >> 16));
  };
  for (const auto& [name, data] : entries) {
    // The offset is taken before the header is appended, as the central directory must point at
    // the header's first byte. The first entry gets 0, the second 30 plus the first one's name and
    // data lengths.
    const quint32 crc = crc32(data), offset = quint32(out.size());
    u32(out, 0x04034b50);
    u16(out, 20);
    u16(out, 0);
    u16(out, 0);
    u16(out, 0);
    // A DOS date with day 1, month 1 and year 0, which is 1 January 1980; a zero here would not be
    // a valid date.
    u16(out, 0x21);
    u32(out, crc);
    // Compressed and uncompressed size are equal because the entry is stored.
    u32(out, quint32(data.size()));
    u32(out, quint32(data.size()));
    u16(out, quint16(name.size()));
    u16(out, 0);
    out.append(name).append(data);
    // The directory entry repeats the local header's values, so a change to one has to be made in
    // the other too.
    u32(central, 0x02014b50);
    u16(central, 20);
    u16(central, 20);
    u16(central, 0);
    u16(central, 0);
    u16(central, 0);
    u16(central, 0x21);
    u32(central, crc);
    u32(central, quint32(data.size()));
    u32(central, quint32(data.size()));
    u16(central, quint16(name.size()));
    u16(central, 0);
    u16(central, 0);
    u16(central, 0);
    u16(central, 0);
    u32(central, 0);
    u32(central, offset);
    central.append(name);
  }
  // Taken before the directory is appended; the end record below names this place, and readers
  // find the entries from there.
  const quint32 centralAt = quint32(out.size());
  out.append(central);
  u32(out, 0x06054b50);
  u16(out, 0);
  u16(out, 0);
  u16(out, quint16(entries.size()));
  u16(out, quint16(entries.size()));
  u32(out, quint32(central.size()));
  u32(out, centralAt);
  u16(out, 0);
  return out;
}

// A Word document of two pages; the second holds a red-shaded paragraph.
inline QString MakeDocx(const QString& path) {
  const QByteArray types =
      R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>)";
  const QByteArray rels =
      R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>)";
  // The shading colours the whole paragraph. The size is in half points, so 144 is 72-point text,
  // and the two paragraphs make a red band tall enough to measure.
  const QByteArray red =
      R"(<w:p><w:pPr><w:shd w:val="clear" w:color="auto" w:fill="FF0000"/></w:pPr><w:r><w:rPr><w:sz w:val="144"/></w:rPr><w:t>MARK MARK</w:t></w:r></w:p>)";
  const QByteArray doc =
      R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body><w:p><w:r><w:t>Page one</w:t></w:r></w:p><w:p><w:r><w:br w:type="page"/></w:r><w:r><w:t>Page two</w:t></w:r></w:p>)" +
      red + red + R"(</w:body></w:document>)";
  QFile f(path);
  // An empty path tells the caller that the document could not be written.
  if (!f.open(QIODevice::WriteOnly)) return {};
  f.write(StoredZip({{"[Content_Types].xml", types}, {"_rels/.rels", rels}, {"word/document.xml", doc}}));
  return path;
}

// Flat ODF presentation with two slides; the second has a red rectangle.
inline const char* kFlatSlides = R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
 xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.presentation">
 <office:automatic-styles>
  <style:style style:name="red" style:family="graphic"><style:graphic-properties draw:fill="solid" draw:fill-color="#ff0000" draw:stroke="none"/></style:style>
 </office:automatic-styles>
 <office:body><office:presentation>
  <draw:page draw:name="one"><draw:frame svg:x="2cm" svg:y="2cm" svg:width="10cm" svg:height="2cm"><draw:text-box><text:p>Slide one</text:p></draw:text-box></draw:frame></draw:page>
  <draw:page draw:name="two"><draw:rect draw:style-name="red" svg:x="2cm" svg:y="4cm" svg:width="14cm" svg:height="8cm"/></draw:page>
 </office:presentation></office:body>
</office:document>
)";

// Writes the flat file and lets LibreOffice save it as the wanted format.
// Builds DIR/BASE.FORMAT from the flat XML document `flat` with the office.
// With profileDir naming the profile of an office kept running, the job is
// handed to that office instead of starting one more.
inline QString BuildOffice(const QString& dir, const QString& base, const char* flat, const QString& flatExt,
                           const QString& format, const QString& profileDir = {}) {
  const QString office = FindOffice(ConvertOptions());
  if (office.isEmpty()) return {};
  QFile f(QDir(dir).filePath(base + "." + flatExt));
  if (!f.open(QIODevice::WriteOnly)) return {};
  f.write(flat);
  // Closed before the office starts, so that it reads the whole source and not a part still
  // buffered here.
  f.close();
  QProcess p;
  // A profile below dir keeps this run apart from the user's own office. The option wants a URL,
  // hence fromLocalFile.
  const QString profile = profileDir.isEmpty() ? QDir(dir).filePath("profile-build") : profileDir;
  p.start(office, {"-env:UserInstallation=" + QUrl::fromLocalFile(profile).toString(), "--headless",
                   "--norestore", "--convert-to", format, "--outdir", dir, f.fileName()});
  // Neither the outcome of the wait nor the exit code is used: the output file's existence
  // decides. Give each build in a folder its own base name, as an older file of that name would
  // count as the result.
  p.waitForFinished(120000);
  const QString out = QDir(dir).filePath(base + "." + format);
  return QFile::exists(out) ? out : QString();
}

}  // namespace kzdoctest
