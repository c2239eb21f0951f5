// The document windows on the offscreen platform: the tool column and the
// style pop-up sending tool commands, enables per role, the page tool, the
// tab strip, and a contact sheet of a shared document with annotations and of
// a whiteboard (drawn through a real meeting-service).
#include <QPainter>

#include "ui/Ui1TestSupport.h"
#include "Common/AppInfo.h"
#include "Common/ConfigManger.h"
#include "Common/Fonts.h"
#include "Common/SkinStyle.h"
#include "DocTestSupport.h"
#include "docs/DlgDoc.h"
#include "docs/DlgDocPageTab.h"
#include "docs/DlgFrame.h"
#include "docs/DlgToolBox.h"
#include "docs/DocHost.h"
#include "docs/DocViewTabs.h"
#include "docs/XDocManager.h"

using namespace kzdoctest;
using namespace kzdocs;

namespace {

// Records the tool commands the windows send.
class CmdView : public IJVDocShare, public IJVDocView {
 public:
  int Login(const ST_DOC_LOGIN*) override { return 0; }
  void Logout() override {}
  void SetLanguage(int) override {}
  void SetDataHandler(IJVDataHandleMsg*) override {}
  IJVDocView* GetDocView() override { return this; }
  IJVDocFileList* GetFileList() override { return nullptr; }
  int IsConverting() override { return 0; }
  int IsUploading() override { return 0; }
  int IsBusy() override { return 0; }
  void CancelUpload() override {}
  int GetConvertState() override { return 0; }
  void SetFollowLead(int, bool) override {}
  void MoveView(const RECT*) override {}
  void SetOperable(int) override {}
  void Reset() override {}
  void SetLeader(int) override {}
  void ToolCmd(WORD c, WORD a, WORD b) override { cmds.push_back({c, a, b}); }
  int GetZoomPercent() override { return percent; }
  std::vector<std::array<WORD, 3>> cmds;
  int percent = 100;
};

// The program's texts, skin and fonts at scale 1, set up once as for the toolkit's tests.
class DocWindowTest : public ui1test::ToolkitTest {
 protected:
  void SetUp() override {
    manager = std::make_unique<XDocManager>(nullptr, [this](QWidget*, int) -> IJVDocShare* { return &view; });
    DocHost() = CDocHost();
    DocHost().isLeader = [this] { return leader; };
    DocHost().docManager = [this] { return manager.get(); };
    DocHost().toolBox = [this] { return box.get(); };
    DocHost().docFrame = [this] { return frame.get(); };
    g_nOpenDocCount = 1;
  }
  void TearDown() override {
    DocHost() = CDocHost();
    g_nOpenDocCount = 0;
  }
  void MakeBox() {
    box = std::make_unique<CDlgToolBox>();
    box->Create();
  }
  std::vector<std::array<WORD, 3>> Take() {
    auto c = view.cmds;
    view.cmds.clear();
    return c;
  }

  CmdView view;
  bool leader = true;
  std::unique_ptr<XDocManager> manager;
  std::unique_ptr<CDlgToolBox> box;
  std::unique_ptr<CDlgFrame> frame;
};

using Cmds = std::vector<std::array<WORD, 3>>;

TEST_F(DocWindowTest, ToolsAndStylesSendTheirCommandsAndEachToolKeepsItsStyle) {
  MakeBox();
  CDlgToolText* text = box->StylePopup();
  struct Step {
    const char* what;
    std::function<void()> act;
    Cmds sent;
  };
  const Step steps[] = {
      {"pencil first use: medium blue", [&] { box->OnCommand(1253); }, {{1, 1, 1}}},
      {"red for the pencil", [&] { text->OnCommand(1253); }, {{1, 1, 0}}},
      {"large for the pencil", [&] { text->OnCommand(1260); }, {{1, 2, 0}}},
      {"rectangle keeps its own style", [&] { box->OnCommand(1255); }, {{3, 1, 1}}},
      {"back to the pencil: red, large", [&] { box->OnCommand(1253); }, {{1, 2, 0}}},
      {"text uses the font sizes", [&] { box->OnCommand(1256); }, {{4, 1, 1}}},
      {"small font", [&] { text->OnCommand(1251); }, {{4, 0, 1}}},
      {"drag carries its own entry", [&] { box->OnCommand(1261); }, {{8, 1, 1}}},
      {"laser", [&] { box->OnCommand(1252); }, {{0, 0, 0}}},
      {"eraser", [&] { box->OnCommand(1257); }, {{5, 0, 0}}},
      {"the same tool without notify sends nothing", [&] { text->SetTool(text->Tool(), false); }, {}},
  };
  for (const auto& s : steps) {
    s.act();
    EXPECT_EQ(Take(), s.sent) << s.what;
  }
  EXPECT_EQ(box->Tool(), 5);
  EXPECT_EQ(box->Button(1257)->GetCheck(), 1);
  EXPECT_EQ(box->Button(1253)->GetCheck(), 0);
  // The font buttons show for the text tool only.
  text->SetTool(4, false);
  EXPECT_FALSE(text->Button(1259)->isHidden() && text->Button(1251)->isHidden());
  EXPECT_TRUE(text->Button(1259)->isHidden());
  text->SetTool(1, false);
  EXPECT_TRUE(text->Button(1251)->isHidden());
}

TEST_F(DocWindowTest, ZoomButtonsStepAndSendOnlyChanges) {
  MakeBox();
  struct Step {
    int percent, id;
    Cmds sent;
    int level;
  };
  const Step steps[] = {
      {100, 1258, {{6, 5, 0}}, 5},  // zoom in from best fit at 100 %: 125 %
      {0, 1260, {{6, 0, 0}}, 0},    // best fit
      {0, 1260, {}, 0},             // best fit again: nothing
      {100, 1259, {{6, 3, 0}}, 3},  // zoom out from best fit at 100 %: 75 %
      {0, 1259, {{6, 2, 0}}, 2},    {0, 1259, {{6, 1, 0}}, 1},
      {0, 1259, {}, 1},  // at 25 % nothing more
  };
  for (const auto& s : steps) {
    view.percent = s.percent;
    box->OnCommand(s.id);
    EXPECT_EQ(Take(), s.sent) << s.id << " at " << s.percent;
    EXPECT_EQ(box->ZoomLevel(), s.level);
  }
  box->SetZoomLevel(4, false);
  EXPECT_TRUE(Take().empty()) << "a reported level is shown, not sent";
  EXPECT_EQ(box->Button(1260)->text(), "100%");
}

TEST_F(DocWindowTest, ToolEnablesFollowRoleDocumentsAndFollowing) {
  MakeBox();
  struct Case {
    bool presenter;
    int docs;
    bool drawing, view;
  };
  const Case cases[] = {{true, 1, true, true}, {false, 1, false, true}, {true, 0, false, false}};
  for (const auto& c : cases) {
    leader = c.presenter;
    manager->SetFollowLead(false, c.presenter);
    g_nOpenDocCount = static_cast<WORD>(c.docs);
    box->EnableTools(true);
    EXPECT_EQ(box->Button(1253)->isEnabled(), c.drawing) << c.presenter << c.docs;
    EXPECT_EQ(box->Button(1252)->isEnabled(), c.drawing);
    EXPECT_EQ(box->Button(1258)->isEnabled(), c.view);
    EXPECT_EQ(box->Button(1261)->isEnabled(), c.view);
    // Pointing at the pencil shows its styles only where the pencil may draw.
    box->StylePopup()->hide();
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QCoreApplication::sendEvent(box->Button(1253), &enter);
    EXPECT_EQ(box->StylePopup()->isVisible(), c.drawing) << "pointing at the pencil";
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(box->Button(1253), &leave);
  }
}

TEST_F(DocWindowTest, PageToolTurnsOnlyForThePresenterAndMirrorsTheBar) {
  CDlgDoc doc;
  DocHost().docDlg = [&] { return &doc; };
  frame = std::make_unique<CDlgFrame>();
  frame->Create();
  frame->SetPageInfo(12, 3);
  EXPECT_EQ(doc.Control()->PageCount(), 12);
  EXPECT_EQ(doc.Control()->Page(), 3);
  frame->TurnPage(2);
  EXPECT_EQ(Take(), (Cmds{{7, 4, 0}}));
  EXPECT_EQ(doc.Control()->Page(), 4);
  frame->OnPageKey(0x21);
  EXPECT_EQ(Take(), (Cmds{{7, 3, 0}}));
  frame->GoToPage(3);
  EXPECT_TRUE(Take().empty()) << "the current page is not sent";
  frame->SetPageInfo(1000, 0);
  EXPECT_EQ(frame->Tool()->CountText(), "/1000");
  EXPECT_EQ(doc.Control()->CountLabel()->GetWindowText(), "/ 1000");
  // The page bar's edit goes through the frame.
  g_nOpenDocCount = 1;
  doc.SetOperable(1);
  doc.Control()->Edit()->setText("0");
  doc.Control()->OnEditCommit();
  EXPECT_EQ(doc.Control()->Edit()->text(), "3");
  doc.Control()->Edit()->setText("20");
  doc.Control()->OnEditCommit();
  EXPECT_EQ(Take(), (Cmds{{7, 20, 0}}));
  // Not presenter: keys, buttons and edits do nothing.
  leader = false;
  frame->TurnPage(2);
  frame->OnPageKey(0x22);
  doc.OnPageKey(0x22);
  doc.Control()->Edit()->setText("5");
  doc.Control()->OnEditCommit();
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(doc.Control()->Edit()->text(), "20");
  // No open document: the presenter's bar is disabled.
  leader = true;
  g_nOpenDocCount = 0;
  doc.SetOperable(1);
  EXPECT_FALSE(doc.Control()->Prev()->isEnabled());
  EXPECT_FALSE(doc.Control()->Edit()->isEnabled());
}

// The page numbers belong to the open document: once the last one goes
// (closed, or lost with the connection) neither the page bar nor the
// full-screen page tool still counts its pages, nor the pages of a view that
// are told after it went. The count in the page tool
// is not cut: its label is as high as its font's line.
TEST_F(DocWindowTest, ThePageCountGoesWithTheLastDocumentAndIsNotCut) {
  CDlgDoc doc;
  DocHost().docDlg = [&] { return &doc; };
  DocHost().removeDocItem = [](int, bool) { return true; };
  frame = std::make_unique<CDlgFrame>();
  frame->Create();
  const std::function<void()> gone[] = {[] { RemoveDocView(5, false); }, [] { CloseAllDocViews(); }};
  for (const auto& go : gone) {
    g_nOpenDocCount = 1;
    frame->SetPageInfo(3, 2);
    ASSERT_EQ(doc.Control()->CountLabel()->GetWindowText(), "/ 3");
    go();
    EXPECT_EQ(doc.Control()->CountLabel()->GetWindowText(), "/ 1");
    EXPECT_EQ(doc.Control()->PageLabel()->GetWindowText(), "1");
    EXPECT_EQ(frame->Tool()->CountText(), "/ 1");
    EXPECT_EQ(frame->Tool()->Page(), 1);
    // A count (and page) that comes late, for a view no longer open, counts
    // nothing: the empty area stays at "1 / 1".
    frame->SetPageInfo(2, 2);
    EXPECT_EQ(doc.Control()->CountLabel()->GetWindowText(), "/ 1");
    EXPECT_EQ(doc.Control()->PageLabel()->GetWindowText(), "1");
    EXPECT_EQ(frame->Tool()->CountText(), "/ 1");
    EXPECT_EQ(frame->Tool()->Page(), 1);
    // The next document's count is taken again once its view is open.
    g_nOpenDocCount = 1;
    frame->SetPageInfo(3, 1);
    EXPECT_EQ(frame->Tool()->CountText(), "/ 3");
  }
  // The count stands on the line of the page number beside it (the edit),
  // whole: the middle of its ink is the middle of the edit's ink.
  frame->SetPageInfo(2, 1);
  frame->Tool()->SetEditable(true);
  frame->Tool()->resize(ScalePx(135), ScalePx(30));
  auto inkMiddle = [](QWidget* w) {
    const QImage img = ui1test::Render(w);
    int top = -1, bottom = -1;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x)
        if (qGray(img.pixel(x, y)) < 128) {
          if (top < 0) top = y;
          bottom = y;
        }
    return top < 0 ? -100.0 : w->y() + (top + bottom) / 2.0;
  };
  const QFontMetrics fm(g_fontDefault);
  for (auto* label : frame->Tool()->findChildren<CTransparentStatic*>()) {
    EXPECT_GE(label->height(), fm.height()) << label->GetWindowText().toStdString();
    if (label->GetWindowText() == "/ 2") {
      EXPECT_NEAR(inkMiddle(label), inkMiddle(frame->Tool()->Edit()), 1.0);
    }
  }
}

TEST_F(DocWindowTest, TabsSelectCloseAndOverflow) {
  int mode = 4;
  std::vector<int> switched;
  std::vector<DWORD> asked;
  DocHost().winMode = [&] { return mode; };
  DocHost().switchWinMode = [&](int m) { switched.push_back(m); };
  DocHost().askCloseView = [&](DWORD id, std::function<void(bool)> answer) {
    asked.push_back(id);
    answer(false);
  };
  int stops = 0;
  DocHost().stopMediaShare = [&] { ++stops; };
  CDlgDocPageTab tabs(7);
  tabs.resize(300, 32);
  tabs.show();
  EXPECT_TRUE(tabs.AddItem("Report.pdf", 2));
  EXPECT_TRUE(tabs.AddItem("Slides.pptx", 3));
  EXPECT_FALSE(tabs.AddItem("Slides.pptx", 3)) << "already there";
  EXPECT_TRUE(tabs.AddItem("Whiteboard", 4));
  EXPECT_EQ(tabs.GetActiveID(), 4u);
  EXPECT_EQ(tabs.Model().Arrange(300, 32, 1.0).overflow.size(), 1u);
  EXPECT_TRUE(tabs.MoreButton()->isVisible());
  // Closing a document asks once; the media view never asks.
  tabs.OnPageBtn(2, 3, true);
  EXPECT_EQ(asked, (std::vector<DWORD>{3}));
  tabs.OnPageBtn(2, 1, true);
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(asked.size(), 1u);
  // The view event selects without switching the window mode.
  tabs.OnPageBtn(1, 2, false);
  EXPECT_EQ(tabs.GetActiveID(), 2u);
  EXPECT_TRUE(switched.empty());
  // A tab click within 2 s of an add waits on a timer, then selects.
  tabs.OnPageBtn(1, 3, true);
  EXPECT_EQ(tabs.GetActiveID(), 2u);
  EXPECT_TRUE(Eventually([&] { return tabs.GetActiveID() == 3u; }, 4000));
  EXPECT_EQ(switched, (std::vector<int>{4}));
  // A non-presenter's tabs are disabled.
  leader = false;
  tabs.UpdateLeaderState();
  EXPECT_FALSE(tabs.Button(2)->isEnabled());
  leader = true;
  g_nOpenDocCount = 2;
  EXPECT_TRUE(tabs.RemoveItem(3, false));
  EXPECT_EQ(tabs.GetActiveID(), 4u) << "the right neighbour";
  tabs.ResetItems();
  EXPECT_TRUE(tabs.Model().Visible().empty());
  EXPECT_EQ(g_nOpenDocCount, 0);
}

// Cells left to right, wrapping; labels under each.
QImage Sheet(const std::vector<std::pair<QImage, QString>>& cells) {
  const int W = 1500, pad = 16, label = 20;
  int x = pad, y = pad, row = 0;
  std::vector<QPoint> at;
  for (const auto& [img, text] : cells) {
    if (x + img.width() > W - pad && x > pad) {
      x = pad;
      y += row + label + pad;
      row = 0;
    }
    at.push_back({x, y});
    x += img.width() + pad;
    row = std::max(row, img.height());
  }
  QImage sheet(W, y + row + label + pad, QImage::Format_RGB32);
  sheet.fill(QColor(0xF4, 0xF6, 0xF9));
  QPainter p(&sheet);
  p.setFont(g_fontDefault);
  for (std::size_t i = 0; i < cells.size(); ++i) {
    p.drawImage(at[i], cells[i].first);
    p.setPen(QColor(0x33, 0x33, 0x33));
    p.drawText(at[i] + QPoint(0, cells[i].first.height() + 15), cells[i].second);
  }
  return sheet;
}

QImage Layered(CKZDialogEx* d, QColor behind) {
  QImage img(d->Surface().size(), QImage::Format_ARGB32_Premultiplied);
  img.fill(behind);
  QPainter p(&img);
  p.setOpacity(d->ConstantAlpha() / 255.0);
  p.drawImage(0, 0, d->Surface());
  return img;
}

TEST_F(DocWindowTest, ContactSheetOfADocumentWithAnnotationsAndOfTheWhiteboard) {
  auto service = kztest::StartService();
  Participant a("Ann");
  ASSERT_TRUE(a.Join(service->Port()));
  ASSERT_TRUE(a.BecomePresenter());
  // The real component behind the windows.
  manager.reset();
  manager = std::make_unique<XDocManager>(nullptr, [&](QWidget*, int) -> IJVDocShare* { return a.share.get(); });
  manager->SetFollowLead(false, true);

  QTemporaryDir dir;
  const QString pdf = dir.filePath("Quarterly report.pdf");
  MakePdf(pdf);
  BYTE root[32] = {};
  a.share->Upload(root, pdf, 0, 0, 0);
  ASSERT_TRUE(Eventually([&] { return !a.data.Ready().empty(); }));
  ST_DOC_OPEN_INFO info;
  ToWide32(a.data.Ready()[0], info.wId);
  a.share->Open(&info, 0);
  ASSERT_TRUE(Eventually([&] { return a.share->GetActiveView() != 0; }));
  const DWORD docView = a.share->GetActiveView();
  manager->SendToolCmd(7, 2, 0);

  // The document window with its page bar, the view inside it.
  CDlgDoc doc;
  doc.resize(900, 640);
  a.View()->setParent(&doc);
  doc.SetDocView(a.share->GetDocView());
  DocHost().docDlg = [&] { return &doc; };
  g_nOpenDocCount = 1;
  doc.SetOperable(1);
  doc.SetPageCount(2);
  doc.SetPage(2);
  doc.show();
  ASSERT_TRUE(Eventually([&] { return !a.share->PageImage(a.data.Ready()[0], 2).isNull(); }));
  auto annotate = [&](BYTE tool, BYTE size, BYTE colour, std::vector<DocPoint> pts, std::string text = {}) {
    Annotation an;
    an.tool = tool;
    an.size = size;
    an.colour = colour;
    an.points = std::move(pts);
    an.text = std::move(text);
    a.share->SendAnnot(an);
  };
  annotate(1, 2, 2, {{1200, 5200}, {2500, 5600}, {3800, 5100}, {5200, 5700}, {6600, 5200}});
  annotate(2, 1, 1, {{7600, 7600}, {6000, 6300}});
  annotate(3, 1, 0, {{900, 1300}, {8200, 3700}});
  annotate(4, 2, 1, {{1000, 6500}}, "Check these figures");
  ASSERT_TRUE(Eventually([&] { return a.share->State().views[docView].annots[2].size() == 4; }));
  const QImage docImg = doc.grab().toImage();

  MakeBox();
  box->SetDisplayMode(0);
  box->EnableTools(true);
  box->OnCommand(1253);
  box->StylePopup()->OnCommand(1253);
  box->resize(47, 416);
  box->Redraw(true);
  box->StylePopup()->Redraw(true);
  const QImage boxImg = Layered(box.get(), Qt::white);
  const QImage styleImg = Layered(box->StylePopup(), Qt::white);
  frame = std::make_unique<CDlgFrame>();
  frame->Create();
  frame->SetPageInfo(2, 2);
  frame->EnablePaging(true);
  frame->Redraw(true);
  // The frame is drawn as the screen shows it: the page tool lies over it with
  // its key colour cut out.
  QImage frameImg(135, 30, QImage::Format_ARGB32_Premultiplied);
  frameImg.fill(QColor(200, 200, 200));
  {
    QPainter p(&frameImg);
    p.drawImage(0, 0, frame->Surface());
    frame->Tool()->resize(135, 30);
    QImage tool = frame->Tool()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < tool.height(); ++y)
      for (int x = 0; x < tool.width(); ++x)
        if (tool.pixelColor(x, y) == QColor(247, 247, 247)) tool.setPixelColor(x, y, Qt::transparent);
    p.drawImage(0, 0, tool);
  }

  CDlgDocPageTab tabs(7);
  DocHost().winMode = [] { return 4; };
  tabs.resize(420, 32);
  tabs.AddItem("Quarterly report.pdf", docView);
  tabs.AddItem("Whiteboard", 99);
  tabs.AddItem("Design review slides.pptx", 98);
  tabs.AddItem("Notes.docx", 97);
  tabs.SetActive(docView);
  tabs.show();
  const QImage tabImg = tabs.grab().toImage();

  // The whiteboard.
  a.share->NewWhiteboard();
  ASSERT_TRUE(Eventually([&] {
    auto s = a.share->State();
    return s.active != docView && s.views.count(s.active) && IsZero(s.views[s.active].doc);
  }));
  const DWORD wb = a.share->State().active;
  annotate(1, 1, 0, {{1500, 2000}, {2200, 2600}, {3000, 2400}, {3600, 3100}});
  annotate(3, 2, 2, {{5000, 1500}, {8500, 4500}});
  annotate(2, 2, 3, {{2000, 8000}, {4500, 6000}});
  annotate(4, 1, 4, {{5200, 6200}}, "Whiteboard idea");
  ASSERT_TRUE(Eventually([&] { return a.share->State().views[wb].annots[1].size() == 4; }));
  const QImage wbImg = doc.grab().toImage();

  const QImage sheet = Sheet({{docImg, "document window: page 2 with pen, arrow, rectangle and text"},
                              {boxImg, "tool column"},
                              {styleImg, "style pop-up (pencil, red)"},
                              {frameImg, "page-turn frame"},
                              {tabImg, "document tabs with overflow"},
                              {wbImg, "whiteboard"}});
  const QString path = QStringLiteral(KZ_BINARY_DIR "/contact_sheet_docs.png");
  ASSERT_TRUE(sheet.save(path));
  // The page and the annotations are really there: red (rectangle) and green (pen) pixels.
  auto count = [&](const QImage& img, QColor c) {
    int n = 0;
    for (int y = 0; y < img.height(); y += 2)
      for (int x = 0; x < img.width(); x += 2) {
        QColor p = img.pixelColor(x, y);
        n += std::abs(p.red() - c.red()) < 40 && std::abs(p.green() - c.green()) < 40 && std::abs(p.blue() - c.blue()) < 40;
      }
    return n;
  };
  EXPECT_GT(count(docImg, QColor(20, 170, 60)), 20) << "the pen stroke";
  EXPECT_GT(count(docImg, QColor(255, 0, 0)), 500) << "the red block of page 2";
  EXPECT_GT(count(wbImg, QColor(255, 255, 255)), 5000) << "the white board";
  EXPECT_GT(count(wbImg, QColor(0, 190, 200)), 20) << "the cyan arrow";
  a.View()->setParent(nullptr);
  manager.reset();
}

}  // namespace
