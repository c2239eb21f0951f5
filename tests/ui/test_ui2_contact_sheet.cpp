// Renders the scroll bars, menu, sliders, edits, combo boxes and lists in their
// states into one picture, contact_sheet_ui2.png in the build folder, for
// review of the look.
#include <gtest/gtest.h>

#include <QDir>
#include <QFocusEvent>
#include <QListWidget>
#include <QScrollBar>

#include "Common/Fonts.h"
#include "Common/SkinStyle.h"
#include "Ui2TestSupport.h"
#include "ui/BitSlider.h"
#include "ui/ComboBoxXP.h"
#include "ui/EditXP.h"
#include "ui/IconListBox.h"
#include "ui/KZBitSlider.h"
#include "ui/KZEditEx.h"
#include "ui/ListCtrlCl.h"
#include "ui/SkinScrollBar.h"
#include "ui/SkinScrollWnd.h"
#include "ui/StaticImage.h"
#include "ui/StaticVolume.h"
#include "ui/WQMenu.h"

namespace {

// Raw item data for the icon list near the end of the test. The bytes start at zero and only the
// one at ICONLIST_STATE_OFFSET is written, so that offset has to stay below 134.
struct Record {
  BYTE bytes[134] = {};
};

// These colours serve both the sheet's own titles, frames and labels and the sample images drawn
// below, so changing one alters both.
const QColor kAccent(0x33, 0x85, 0xED);
const QColor kBorder(0xC9, 0xD0, 0xDA);
const QColor kPanel(0xF4, 0xF6, 0xF9);
const QColor kText(0x33, 0x33, 0x33);
const QColor kMuted(0x8A, 0x94, 0xA6);

// Flow layout of labelled tiles under section titles.
class Sheet {
 public:
  // The 2000 pixel height is a working limit: anything placed lower is clipped, and Save cuts off
  // what was not used.
  Sheet() : m_img(1180, 2000, QImage::Format_RGB32), m_p(&m_img) {
    m_img.fill(QColor(0xEE, 0xF1, 0xF5));
    m_p.setRenderHint(QPainter::Antialiasing);
    QFont title = g_fontDefault;
    title.setPixelSize(20);
    title.setBold(true);
    m_p.setFont(title);
    m_p.setPen(kText);
    m_p.drawText(20, 34, "Toolkit controls: scroll bars, menu, sliders, edits, combo boxes, lists");
    m_y = 50;
  }

  // Ends the open row, then moves down 40 pixels in all. The first section starts from m_y 50: the
  // title baseline lands at 76, the rule at 82 and the first tiles at 90.
  void Section(const QString& title) {
    NewLine();
    m_y += 10;
    QFont f = g_fontDefault;
    f.setPixelSize(15);
    f.setBold(true);
    m_p.setFont(f);
    m_p.setPen(kAccent);
    m_p.drawText(20, m_y + 16, title);
    m_p.setPen(kBorder);
    m_p.drawLine(20, m_y + 22, m_img.width() - 20, m_y + 22);
    m_y += 30;
    m_x = 20;
  }

  // Takes the picture at once, so a widget must already be in the state to show. Pending events
  // run first so that posted layout and resize work is done before the size is read. DrawChildren
  // without DrawWindowBackground leaves the white tile visible where the widget paints nothing.
  void Add(QWidget* w, const QString& label) {
    QApplication::processEvents();
    Place(w->size(), label, [&](QPoint at) { w->render(&m_p, at, QRegion(), QWidget::DrawChildren); });
  }

  void AddImage(const QImage& img, const QString& label) {
    Place(img.size(), label, [&](QPoint at) { m_p.drawImage(at, img); });
  }

  // Ends the painter before the image is read, so nothing can be added to the sheet afterwards.
  // The height is capped at the canvas because QImage::copy would pad an area beyond it with blank
  // pixels.
  bool Save(const QString& path) {
    m_p.end();
    return m_img.copy(0, 0, m_img.width(), std::min(m_img.height(), m_y + m_rowHeight + 20)).save(path);
  }

 private:
  // Draws one tile and advances the cursor. The content is at least 90 pixels wide to leave room
  // for the label: a 15 x 160 scroll bar gives a tile of 106 x 196 and moves m_x on by 118, so
  // nine such tiles fit in a row and the tenth wraps.
  template <typename F>
  void Place(QSize size, const QString& label, F draw) {
    const int w = std::max(size.width(), 90) + 16;
    // On an empty row NewLine does nothing, so a tile wider than the sheet is drawn from the left
    // margin and clipped instead of wrapping again.
    if (m_x + w > m_img.width() - 20) NewLine();
    const QRect tile(m_x, m_y, w, size.height() + 36);
    m_p.fillRect(tile, Qt::white);
    m_p.setPen(kBorder);
    // A one pixel pen draws the right and bottom edges just outside the rectangle, hence the
    // reduction by one to keep the frame inside the tile.
    m_p.drawRect(tile.adjusted(0, 0, -1, -1));
    draw(QPoint(m_x + 8, m_y + 8));
    QFont f = g_fontDefault;
    f.setPixelSize(12);
    m_p.setFont(f);
    m_p.setPen(kMuted);
    // The label rectangle ends 32 pixels below the widget, inside the 36 that the tile adds. Text
    // too long for the tile is clipped.
    m_p.drawText(QRect(m_x + 4, m_y + size.height() + 14, w - 8, 18), Qt::AlignLeft | Qt::AlignVCenter,
                 label);
    m_x += w + 12;
    m_rowHeight = std::max(m_rowHeight, tile.height());
  }
  // A row height of zero means nothing was placed since the last break. Returning then makes
  // repeated calls harmless, so a section title after an empty row gets no extra gap.
  void NewLine() {
    if (m_rowHeight == 0) return;
    m_y += m_rowHeight + 12;
    m_x = 20;
    m_rowHeight = 0;
  }

  // Must stay declared before m_p: members are built in this order and destroyed in reverse, so
  // the painter never exists without its image.
  QImage m_img;
  QPainter m_p;
  int m_x = 20;
  int m_y = 0;
  int m_rowHeight = 0;
};

// The radius is half the shorter side, which makes the ends semicircles: 2 pixels for a 60 x 4
// bar. The transparent fill is needed because a new QImage holds undefined pixels.
QImage RoundedBar(int w, int h, QColor fill) {
  QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawRoundedRect(QRectF(0, 0, w, h), std::min(w, h) / 2.0, std::min(w, h) / 2.0);
  return img;
}

// The 2 pixel pen is centred on the outline, so the ellipse is inset by 1 to keep the ring uncut:
// with d = 14 it runs from 1 to 13 and the stroke reaches 0 and 14.
QImage Knob(int d) {
  QImage img(d, d, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(kAccent, 2));
  p.setBrush(Qt::white);
  p.drawEllipse(QRectF(1, 1, d - 2, d - 2));
  return img;
}

// The circle takes the middle 60 percent of the square, so d = 24 gives a 14.4 pixel circle with a
// 4.8 pixel margin.
QImage Dot(int d, QColor c) {
  QImage img(d, d, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  p.drawEllipse(QRectF(d * 0.2, d * 0.2, d * 0.6, d * 0.6));
  return img;
}

// A round head over a rounded body, in fractions of d. At d = 32 the head spans about 3 to 15
// vertically and the body about 17 to 29, leaving a small gap between them.
QImage Person(int d) {
  QImage img(d, d, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(kMuted);
  p.drawEllipse(QRectF(d * 0.32, d * 0.1, d * 0.36, d * 0.36));
  p.drawRoundedRect(QRectF(d * 0.15, d * 0.52, d * 0.7, d * 0.4), d * 0.18, d * 0.18);
  return img;
}

// A missing or unreadable bitmap gives a null QImage, and the generated skin takes its place, so
// the test also runs without the skin folder in the build.
QImage ScrollSkin() {
  QImage skin(QStringLiteral(KZ_BINARY_DIR "/bin/skin/96.bmp"));
  return skin.isNull() ? MakeScrollSkin() : skin;
}

// Each control is a child of host, is brought into one state and is added to the sheet straight
// away. The children overlap inside host, which does not matter because each one is rendered by
// itself. Host deletes them when the test ends.
TEST(ContactSheetUi2, RendersEveryControlInItsStates) {
  g_fExchangePW = 1.0;
  // Has to come before the Sheet, whose constructor copies g_fontDefault. A font without a pixel
  // size reports -1, so fonts that are already set up are kept.
  if (g_fontDefault.pixelSize() <= 0) CreateDefaultFonts(1.0);
  Sheet sheet;
  QWidget host;
  // Host is shown so that its children count as visible and get laid out, while this attribute
  // keeps the window off the screen.
  host.setAttribute(Qt::WA_DontShowOnScreen);
  host.resize(1200, 900);
  host.show();

  // --- scroll bars ---------------------------------------------------------
  sheet.Section("Skinned scroll bars (skin bitmap 96)");
  const QImage skin = ScrollSkin();
  // Fast transformation repeats pixels without smoothing, so the edges between the skin's parts
  // stay sharp at 4x.
  sheet.AddImage(skin.scaled(skin.size() * 4, Qt::IgnoreAspectRatio, Qt::FastTransformation),
                 "skin 96 at 4x");
  auto makeBar = [&](int pos, UINT page) {
    auto* bar = new CSkinScrollBar(Qt::Vertical, &host);
    bar->SetBitmap(&skin);
    bar->setGeometry(0, 0, 15, 160);
    SCROLLINFO si;
    si.fMask = SIF_ALL;
    si.nMax = 99;
    si.nPage = page;
    si.nPos = pos;
    bar->SetScrollInfo(&si);
    bar->show();
    return bar;
  };
  sheet.Add(makeBar(0, 10), "normal");
  CSkinScrollBar* hot = makeBar(30, 10);
  // The thumb's position is asked from the bar, so the mouse lands on it whatever the range and
  // page make of its place and length.
  SendMouse(hot, QEvent::MouseMove, hot->GetPartRect(SB_THUMBTRACK).center());
  sheet.Add(hot, "thumb hot");
  CSkinScrollBar* drag = makeBar(30, 10);
  // Press and move without a release, so the bar is still dragging when it is drawn.
  SendMouse(drag, QEvent::MouseButtonPress, drag->GetPartRect(SB_THUMBTRACK).center());
  SendMouse(drag, QEvent::MouseMove, drag->GetPartRect(SB_THUMBTRACK).center() + QPoint(0, 30));
  sheet.Add(drag, "dragging");
  CSkinScrollBar* arrowHot = makeBar(60, 10);
  SendMouse(arrowHot, QEvent::MouseMove, {7, 5});
  sheet.Add(arrowHot, "up hot");
  CSkinScrollBar* held = makeBar(60, 30);
  // Five pixels from the lower end of the 160 pixel bar; with no release the arrow stays pressed
  // for the picture.
  SendMouse(held, QEvent::MouseButtonPress, {7, 155});
  sheet.Add(held, "down held");
  // A page of 100 covers all the positions from 0 to 99, so there is nothing left to scroll.
  sheet.Add(makeBar(0, 100), "all visible");
  auto* horz = new CSkinScrollBar(Qt::Horizontal, &host);
  horz->SetBitmap(&skin);
  horz->setGeometry(0, 0, 200, 15);
  horz->SetScrollRange(0, 49);
  SCROLLINFO page;
  // The mask names only page and position, so the range of 0 to 49 set just before stays in force.
  page.fMask = SIF_PAGE | SIF_POS;
  page.nPage = 20;
  page.nPos = 12;
  horz->SetScrollInfo(&page);
  horz->show();
  sheet.Add(horz, "horizontal");
  auto* area = new QListWidget(&host);
  area->setGeometry(0, 0, 200, 150);
  for (int i = 0; i < 40; ++i)
    area->addItem(QString("Participant %1 with a long name to scroll sideways").arg(i + 1));
  // Forces the horizontal bar to appear whatever the text width; the 40 rows in 150 pixels already
  // call for the vertical one.
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  area->show();
  SkinScrollWindow(area, &skin);
  area->verticalScrollBar()->setValue(8);
  sheet.Add(area, "list with skinned bars");

  // --- menu ----------------------------------------------------------------
  sheet.Section("Owner-drawn menu");
  WQMenu menu;
  menu.CreatePopupMenu();
  menu.AppendMenu(MF_STRING, 40007, "Automatic quality");
  // Id 0 without text makes the separator. It takes index 1, which the item numbers in the table
  // below count on.
  menu.AppendMenu(MF_STRING, 0);
  menu.AppendMenu(MF_STRING | MF_CHECKED, 40001, "256kbps");
  menu.AppendMenu(MF_STRING, 40002, "512kbps");
  menu.AppendMenu(MF_STRING | MF_GRAYED, 40003, "1024kbps");
  menu.AppendMenu(MF_STRING, 40004, "Copy\tCtrl+C");
  QMenu* popup = menu.GetSafeHmenu();
  popup->adjustSize();
  popup->setAttribute(Qt::WA_DontShowOnScreen);
  popup->popup(QPoint(0, 0));
  popup->setActiveAction(popup->actions().at(3));
  QApplication::processEvents();
  sheet.Add(popup, "pop-up, item hot");
  // An open popup takes input ahead of other widgets, so it is closed before the next controls are
  // driven.
  popup->hide();
  {
    const int w = 200, h = 20;
    // Calls DrawItem directly with state flags, giving combinations that one open popup cannot
    // show together. The item numbers follow the AppendMenu order: 0 is the plain entry, 1 the
    // separator, 2 the checked one and 4 the greyed one.
    struct Row {
      int item;
      UINT state;
      const char* label;
    } rows[] = {{0, 0, "normal"},
                {0, ODS_SELECTED, "selected"},
                {2, ODS_CHECKED, "checked"},
                {2, ODS_CHECKED | ODS_SELECTED, "checked, selected"},
                {4, ODS_GRAYED, "disabled"},
                {4, ODS_GRAYED | ODS_SELECTED, "disabled, selected"},
                {1, 0, "separator"}};
    for (const Row& r : rows) {
      QImage img(w, h, QImage::Format_RGB32);
      QPainter p(&img);
      menu.DrawItem(p, *menu.GetItemData(r.item), QRect(0, 0, w, h), r.state);
      // Finishes painting before the image is drawn onto the sheet.
      p.end();
      sheet.AddImage(img, r.label);
    }
  }

  // --- sliders -------------------------------------------------------------
  sheet.Section("Bitmap sliders");
  const QImage track = RoundedBar(60, 4, kAccent);
  const QImage rest = RoundedBar(60, 4, kBorder);
  const QImage knob = Knob(14);
  const QImage vtrack = RoundedBar(4, 60, kBorder);
  const QImage vfill = RoundedBar(4, 60, kAccent);
  for (int pos : {0, 55, 100}) {
    auto* s = new CKZBitSlider(&host);
    s->resize(180, 24);
    s->SetImages(&track, &rest, &knob);
    s->SetPos(pos);
    s->show();
    sheet.Add(s, QString("position %1").arg(pos));
  }
  auto* dragging = new CKZBitSlider(&host);
  dragging->resize(180, 24);
  dragging->SetImages(&track, &rest, &knob);
  dragging->show();
  // No release follows, so the slider is drawn in the middle of a drag.
  SendMouse(dragging, QEvent::MouseButtonPress, {120, 12});
  sheet.Add(dragging, "dragging to x 120");
  auto* vertical = new CKZBitSlider(&host, true);
  vertical->resize(24, 120);
  // The grey bar goes first and the accent bar second here, the reverse of the horizontal sliders
  // above.
  vertical->SetImages(&vtrack, &vfill, &knob);
  vertical->SetPos(70);
  vertical->show();
  sheet.Add(vertical, "vertical 70");
  auto* bit = new CBitSlider(&host);
  bit->resize(160, 14);
  bit->m_pBackBmp = new SliderBitmap(RoundedBar(160, 14, kPanel));
  bit->m_pFillBmp = new SliderBitmap(RoundedBar(160, 14, QColor(0xE6, 0xF0, 0xFD)));
  bit->m_pThumbBmp = new SliderBitmap(Knob(14));
  // The thumb size is given separately from the bitmap and must match the 14 pixel knob.
  bit->m_nThumbWidth = 14;
  bit->m_nThumbHeight = 14;
  bit->show();
  // Press and release together, so this tile shows the settled position and not a drag.
  SendMouse(bit, QEvent::MouseButtonPress, {60, 7});
  SendMouse(bit, QEvent::MouseButtonRelease, {60, 7});
  sheet.Add(bit, "player track bar");

  // --- edits ---------------------------------------------------------------
  sheet.Section("Edits");
  auto makeEditEx = [&](const QString& text) {
    auto* e = new CKZEditEx(&host);
    e->resize(170, 24);
    e->SetBkColor(RGB(0xF4, 0xF6, 0xF9), RGB(0xE6, 0xF0, 0xFD));
    e->SetTextColor(RGB(0x33, 0x33, 0x33), RGB(0x23, 0x6F, 0xD0));
    e->SetFontSize(13);
    e->setText(text);
    e->show();
    return e;
  };
  sheet.Add(makeEditEx("Meeting topic"), "coloured edit");
  CKZEditEx* focused = makeEditEx("Meeting topic");
  // Host is never on screen, so real keyboard focus cannot be relied on. Sending the event runs
  // the edit's focus handling, though hasFocus() is not changed by it.
  QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
  QApplication::sendEvent(focused, &in);
  sheet.Add(focused, "coloured edit, focused");
  CKZEditEx* disabledEx = makeEditEx("Meeting topic");
  disabledEx->setEnabled(false);
  sheet.Add(disabledEx, "coloured edit, disabled");
  auto makeEditXP = [&](const QString& text, const QString& prompt) {
    auto* e = new CEditXP(&host);
    e->resize(170, 26);
    e->SetBorderColor(RGB(0xC9, 0xD0, 0xDA));
    // An empty prompt means SetPromptText is not called at all, as for the copy-only edit below.
    if (!prompt.isEmpty()) e->SetPromptText(prompt);
    e->setText(text);
    e->show();
    return e;
  };
  sheet.Add(makeEditXP("", "Enter the meeting number"), "flat edit, prompt");
  sheet.Add(makeEditXP("8812 3301", "Enter the meeting number"), "flat edit, text");
  CEditXP* copyOnly = makeEditXP("user@example.com", "");
  copyOnly->SetCopyOnly(true);
  copyOnly->selectAll();
  sheet.Add(copyOnly, "copy-only, selected");
  CEditXP* disabledXP = makeEditXP("", "Password");
  disabledXP->setEnabled(false);
  sheet.Add(disabledXP, "flat edit, disabled");

  // --- combo boxes ---------------------------------------------------------
  sheet.Section("Combo boxes");
  auto makeCombo = [&]() {
    auto* c = new CComboBoxXP(&host);
    c->resize(150, 26);
    c->SetBorderColor(RGB(0xC9, 0xD0, 0xDA));
    c->SetListOnly(true, RGB(255, 255, 255));
    c->addItems({"All participants", "Present", "Absent"});
    c->show();
    return c;
  };
  sheet.Add(makeCombo(), "list-only");
  CComboBoxXP* hotCombo = makeCombo();
  // No real pointer enters the combo box, so the enter event is sent by hand to bring up the hot
  // state.
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QApplication::sendEvent(hotCombo, &enter);
  sheet.Add(hotCombo, "hot");
  CComboBoxXP* disabledCombo = makeCombo();
  disabledCombo->setEnabled(false);
  sheet.Add(disabledCombo, "disabled");
  CComboBoxXP* dropped = makeCombo();
  dropped->showPopup();
  QApplication::processEvents();
  sheet.Add(dropped, "list dropped");
  // The dropped list normally sits in a top-level window of its own. If it does not, window()
  // returns host, and the check avoids adding that whole window as a tile.
  if (QWidget* list = dropped->view()->window(); list && list != dropped->window())
    sheet.Add(list, "dropped list");
  dropped->hidePopup();
  auto* editable = new CComboBoxXP(&host, true);
  editable->resize(150, 26);
  editable->SetBorderColor(RGB(0xC9, 0xD0, 0xDA));
  editable->addItems({"192.168.1.20", "10.0.0.8"});
  editable->show();
  sheet.Add(editable, "with edit part");

  // --- lists ---------------------------------------------------------------
  sheet.Section("Report list, icon list, image static, level meter");
  // The columns add up to 320 of the 330 pixels, so all three are in view.
  auto makeList = [&]() {
    auto* l = new CListCtrlCl(&host);
    l->resize(330, 130);
    l->InsertColumn(0, "Address", LVCFMT_CENTER, 120);
    l->InsertColumn(1, "Time", LVCFMT_LEFT, 130);
    l->InsertColumn(2, "State", LVCFMT_RIGHT, 70);
    l->SetRowHeight(20);
    l->SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    const char* rows[][3] = {{"10.0.0.8", "2026-12-14 08:55", "Done"},
                             {"10.0.0.21", "2026-12-14 09:30", "Done"},
                             {"10.0.0.35", "2026-12-14 10:05", "Busy"},
                             {"192.168.8.4", "2026-12-13 16:40", "Done"}};
    for (int r = 0; r < 4; ++r) {
      // Inserting creates the row and fills column 0; the other two cells can only be set once the
      // row exists.
      l->InsertItem(r, rows[r][0]);
      for (int c = 1; c < 3; ++c) l->SetItemText(r, c, rows[r][c]);
    }
    l->SetItemSelected(2, true);
    l->show();
    return l;
  };
  sheet.Add(makeList(), "default gradient header");
  CListCtrlCl* white = makeList();
  white->SetHeaderBKColor(255, 255, 255, 0);
  white->SetHeaderFontSize(13, 0);
  sheet.Add(white, "white header, step 0");

  // Static, so the records outlive host and the list that is handed pointers to them.
  static Record records[8];
  const QImage person = Person(32), present = Dot(24, QColor(0x2F, 0xA5, 0x6A)), absent = Dot(24, kBorder);
  auto* icons = new CIconListBox(&host);
  icons->resize(240, 24 * 6);
  icons->SetIcons(&person, &present, &absent);
  const char* names[] = {"Members",   "Zhang Wei", "Li Na",    "A guest with a very long name",
                         "Wang Fang", "Chen Jing", "Liu Yang", "Zhao Lei"};
  for (int i = 0; i < 8; ++i) {
    icons->AddString(QString::fromUtf8(names[i]));
    // Rows 0, 3 and 6 get state 0 and the others 1, so both states appear among the names.
    records[i].bytes[ICONLIST_STATE_OFFSET] = i % 3 != 0;
    icons->SetItemDataPtr(i, &records[i]);
  }
  icons->SetCurSel(2);
  icons->show();
  sheet.Add(icons, "icon list, header row");

  // At 64 x 40 the picture is smaller than the 120 x 72 control and of a slightly different shape,
  // so the tile shows how the control fits an image.
  const QImage picture = [] {
    QImage img(64, 40, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, 64, 40);
    g.setColorAt(0, QColor(0xE6, 0xF0, 0xFD));
    g.setColorAt(1, kAccent);
    p.fillRect(img.rect(), g);
    return img;
  }();
  auto* still = new CStaticImage(&host);
  still->resize(120, 72);
  still->SetImage(&picture);
  still->show();
  sheet.Add(still, "image static");
  auto* blank = new CStaticImage(&host);
  blank->resize(120, 72);
  blank->show();
  sheet.Add(blank, "image static, no image");
  const QImage lit = RoundedBar(4, 18, QColor(0x2F, 0xA5, 0x6A)), unlit = RoundedBar(4, 18, kBorder);
  for (int level : {0, 7, 20}) {
    auto* meter = new CStaticVolume(&host);
    meter->resize(110, 18);
    meter->SetImages(&unlit, &lit);
    meter->SetLevel(level);
    meter->show();
    sheet.Add(meter, QString("level %1").arg(level));
  }

  const QString path = QStringLiteral(KZ_BINARY_DIR "/contact_sheet_ui2.png");
  // Passing means only that the picture was written and loads again. No pixels are compared, so
  // the look has to be judged by eye.
  ASSERT_TRUE(sheet.Save(path)) << path.toStdString();
  EXPECT_FALSE(QImage(path).isNull());
}

}  // namespace
