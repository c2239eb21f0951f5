// Renders every control of this part of the toolkit in each of its states into
// one picture, contact_sheet_ui1.png in the build folder, for review of the look.
#include <QDir>

#include "Ui1TestSupport.h"
#include "platform/widgets/ColorKeyMask.h"
#include "ui/ButtonCheck.h"
#include "ui/DlgCommon.h"
#include "ui/DlgPopMsg.h"
#include "ui/DlgPopSwitch.h"
#include "ui/DlgUserlistMsg.h"
#include "ui/JVGdiBtn.h"
#include "ui/JVGdiBtnImage.h"
#include "ui/KZDialogStand.h"
#include "ui/KZTabButtonGDI.h"
#include "ui/KzPngButton.h"
#include "ui/MsgTipsDlg.h"
#include "ui/MsgTipsMgr.h"
#include "ui/TransparentStatic.h"
#include "ui/XEBmpButton.h"
#include "ui/XETip.h"

using namespace ui1test;

namespace {

// Cells flow left to right under section titles.
class Sheet {
 public:
  // The row break comes first because Build() does not move back to the left edge or past an
  // unfinished row when it meets a title.
  void Section(const QString& title) {
    NewRow();
    m_items.push_back({QImage(), title, true});
  }
  // The image must not be null, since Build() reads an untitled item with a null image as a row
  // break.
  void Cell(const QImage& img, const QString& label) { m_items.push_back({img, label, false}); }
  void NewRow() { m_items.push_back({QImage(), QString(), false}); }

  // Works in two passes because the height of the picture is known only after every item has been
  // placed: the first pass records positions, the second paints them on a sheet of that height.
  QImage Build() const {
    constexpr int kWidth = 1180, kPad = 16, kGap = 14, kLabel = 18, kTitle = 30;
    // First pass: positions.
    struct Placed {
      QPoint at;
      // Points into m_items, which stays unchanged for as long as Build() runs, so the addresses
      // remain valid.
      const Item* item;
    };
    std::vector<Placed> placed;
    int x = kPad, y = kPad, rowHeight = 0;
    for (const auto& it : m_items) {
      // Titles are tested before the null check because they carry a null image too and would
      // otherwise be taken for row breaks.
      if (it.title) {
        placed.push_back({QPoint(kPad, y), &it});
        y += kTitle;
        continue;
      }
      if (it.image.isNull()) {  // row break
        // A break on an empty row adds no space, so a NewRow() followed by a Section() leaves one
        // gap, not two.
        if (rowHeight) y += rowHeight + kGap;
        x = kPad;
        rowHeight = 0;
        continue;
      }
      const int w = CellWidth(it), h = it.image.height() + kLabel;
      // Wraps when the cell would cross the right padding, at 1180 - 16 = 1164. The gap after the
      // last cell is not counted.
      if (x + w > kWidth - kPad) {
        x = kPad;
        y += rowHeight + kGap;
        rowHeight = 0;
      }
      placed.push_back({QPoint(x, y), &it});
      x += w + kGap;
      // Rows are as tall as their tallest cell, label included, and the cells are aligned at the
      // top.
      rowHeight = qMax(rowHeight, h);
    }
    // The last row has no break after it, so its height is added here.
    y += rowHeight + kPad;
    QImage sheet(kWidth, y, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(0xF4, 0xF6, 0xF9));
    QPainter p(&sheet);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont label = g_fontDefault;
    QFont title = g_fontDefault;
    title.setPixelSize(15);
    title.setWeight(QFont::DemiBold);
    for (const auto& pl : placed) {
      if (pl.item->title) {
        p.setFont(title);
        p.setPen(QColor(0x33, 0x33, 0x33));
        // The text box is 24 high and the rule is drawn at 27, so both fit within the 30 that the
        // first pass reserved.
        p.drawText(QRect(pl.at.x(), pl.at.y(), kWidth - 2 * kPad, kTitle - 6),
                   Qt::AlignLeft | Qt::AlignBottom, pl.item->label);
        p.setPen(QColor(0xC9, 0xD0, 0xDA));
        p.drawLine(pl.at.x(), pl.at.y() + kTitle - 3, kWidth - kPad, pl.at.y() + kTitle - 3);
        continue;
      }
      p.drawImage(pl.at, pl.item->image);
      // Has to be the font that CellWidth() measures with, or labels could be cut off or run into
      // the next cell.
      p.setFont(label);
      p.setPen(QColor(0x8A, 0x94, 0xA6));
      p.drawText(QRect(pl.at.x(), pl.at.y() + pl.item->image.height() + 2, CellWidth(*pl.item), kLabel),
                 Qt::AlignLeft | Qt::AlignTop, pl.item->label);
    }
    return sheet;
  }

 private:
  // Holds one of three things: a title when the flag is set, a row break when it is not and the
  // image is null, and otherwise a picture with its label.
  struct Item {
    QImage image;
    QString label;
    bool title;
  };
  static int CellWidth(const Item& it) {
    // A label wider than its picture widens the cell, so short controls with long captions do not
    // overlap; the 4 extra pixels keep the last letter from being clipped.
    return qMax(it.image.width(), QFontMetrics(g_fontDefault).horizontalAdvance(it.label) + 4);
  }
  std::vector<Item> m_items;
};

// A control drawn on a piece of dialog body or title band.
QImage OnSurface(QWidget* w, QColor surface, int margin = 8) {
  QImage img(w->width() + 2 * margin, w->height() + 2 * margin, QImage::Format_ARGB32_Premultiplied);
  img.fill(surface);
  QPainter p(&img);
  p.drawImage(margin, margin, Render(w, surface));
  p.setPen(QColor(0xC9, 0xD0, 0xDA));
  // A one pixel pen draws the right and bottom sides one pixel outside the given rectangle, so it
  // is reduced by 1 to keep the frame inside the image.
  p.drawRect(img.rect().adjusted(0, 0, -1, -1));
  return img;
}

// A layered surface composed over the desktop colour, at its opacity.
QImage Layered(const QImage& surface, int alpha) {
  QImage img(surface.width() + 24, surface.height() + 24, QImage::Format_ARGB32_Premultiplied);
  img.fill(QColor(0x5A, 0x6B, 0x80));
  QPainter p(&img);
  // Dividing by 255.0 keeps the fraction; an integer division would make any alpha below 255 fully
  // transparent.
  p.setOpacity(alpha / 255.0);
  p.drawImage(12, 12, surface);
  return img;
}

class FocusableGdiBtn : public CJVGdiBtn {
 public:
  using CJVGdiBtn::CJVGdiBtn;
  // Sets the inherited flag directly, so the focus look can be drawn without a shown, active
  // window that really holds the keyboard focus.
  void Focus(bool on) { m_bFocus = on; }
};

}  // namespace

// Builds each control, puts it into one state by calls instead of real input, and stores a picture
// of it in the sheet. Cells keep images, not widgets, so a control may be destroyed as soon as it
// has been rendered. The sections share no controls, but they do share the global fonts, colours
// and scale, so a section that changes those has to put them back.
TEST_F(ToolkitTest, ContactSheetOfEveryControlInEveryState) {
  Sheet sheet;
  const QColor body = Qt::white;
  const QColor band = ColorFromRef(g_SkinStyle.clrTitleBand);

  sheet.Section(QStringLiteral("CKzPngButton (message-box images 178/176, 650/652, 162/160)"));
  struct PngLook {
    const char* name;
    UINT normal, hover;
    COLORREF text;
    QColor surface;
    const char* caption;
    QSize size;
  };
  const PngLook looks[] = {
      {"primary", 178, 176, RGB(255, 255, 255), body, "OK", {60, 24}},
      {"secondary", 650, 652, RGB(136, 136, 136), body, "Cancel", {60, 24}},
      {"close", 162, 160, 0, band, "", {16, 15}},
  };
  for (const auto& look : looks) {
    for (const char* state : {"normal", "hover", "pressed", "disabled"}) {
      // A fresh parent for each state owns the button and deletes it at the end of the pass, so no
      // state leaks into the next cell.
      QWidget parent;
      auto* btn = new CKzPngButton(&parent, 1035);
      // The hover picture is passed twice, so the third image looks the same as the second, and a
      // pressed button differs from a hovered one by its state alone.
      btn->LoadImages(look.normal, look.hover, look.hover);
      btn->SetTextColors(look.text, look.text, look.text, RGB(190, 190, 190));
      btn->SetText(QString::fromLatin1(look.caption));
      btn->SetDrawText(1);
      // The close button is shown on the title band, so it is given that band's colour as its
      // background as well.
      if (look.surface == band) btn->SetBkColor(g_SkinStyle.clrTitleBand);
      btn->MoveWindow(0, 0, look.size.width(), look.size.height());
      if (QString::fromLatin1(state) == QLatin1String("hover")) Enter(btn);
      // setDown() gives the pressed look without a mouse event, so no click is sent.
      if (QString::fromLatin1(state) == QLatin1String("pressed")) btn->setDown(true);
      if (QString::fromLatin1(state) == QLatin1String("disabled")) btn->Enable(FALSE);
      sheet.Cell(OnSurface(btn, look.surface), QStringLiteral("%1 %2").arg(look.name, state));
    }
    // Ends the row after the four states, so each look has a row to itself.
    sheet.NewRow();
  }

  sheet.Section(QStringLiteral("CJVGdiBtn, CJVGdiBtnImage, CKZTabButtonGDI"));
  for (const char* state : {"normal", "hover", "focus", "body", "disabled", "link"}) {
    QWidget parent;
    auto* btn = new FocusableGdiBtn(&parent);
    btn->resize(96, 28);
    btn->setText(QStringLiteral("Settings"));
    btn->SetTextColor(RGB(51, 51, 51), RGB(51, 133, 237));
    btn->SetFontSize(0, 0);
    btn->SetDisableTextColor(170, 170, 170);
    const QString s = QString::fromLatin1(state);
    if (s == QLatin1String("hover")) {
      btn->SetHoverTrack(true);
      btn->SetHoverBkColor(true, RGB(230, 240, 253));
      Enter(btn);
    }
    // The focus and body states change one thing each on top of the common setup, so a difference
    // between two cells can be traced to a single call.
    if (s == QLatin1String("focus")) btn->Focus(true);
    if (s == QLatin1String("body"))
      btn->SetBkColor(true, RGB(51, 133, 237))->SetNormalTextColor(RGB(255, 255, 255));
    if (s == QLatin1String("disabled")) btn->setEnabled(false);
    if (s == QLatin1String("link")) {
      btn->SetLinkStyle(1);
      btn->SetFontSize(12, 12);
      btn->SetNormalTextColor(RGB(51, 133, 237));
    }
    sheet.Cell(OnSurface(btn, body), QStringLiteral("text %1").arg(s));
  }
  for (const char* state : {"image", "on body", "selected"}) {
    QWidget parent;
    auto* btn = new CJVGdiBtnImage(&parent);
    btn->resize(32, 28);
    btn->SetFullSize();
    btn->SetImageId(444, 444, false, 0);
    const QString s = QString::fromLatin1(state);
    // Applies to "selected" as well as "on body", so the selected button is seen over the same
    // body colour.
    if (s != QLatin1String("image")) btn->SetBkColor(true, RGB(230, 240, 253));
    if (s == QLatin1String("selected")) btn->SetSelected(true);
    sheet.Cell(OnSurface(btn, body), QStringLiteral("image %1").arg(s));
  }
  for (const char* state : {"normal", "new mark", "selected"}) {
    QWidget parent;
    auto* tab = new CKZTabButtonGDI(&parent);
    tab->resize(90, 32);
    tab->setText(QStringLiteral("Chat"));
    tab->SetTextColor(RGB(102, 102, 102), RGB(51, 133, 237));
    tab->SetFontSize(0, 0);
    const QString s = QString::fromLatin1(state);
    if (s == QLatin1String("new mark")) tab->SetNewMark();
    if (s == QLatin1String("selected")) tab->Select();
    sheet.Cell(OnSurface(tab, body), QStringLiteral("tab %1").arg(s));
  }

  sheet.Section(QStringLiteral("CTransparentStatic, CXEBmpButton, CXETip"));
  for (const char* align : {"left", "centre", "right", "bold"}) {
    QWidget parent;
    auto* label = new CTransparentStatic(&parent);
    label->resize(110, 24);
    label->SetLineAlignment(1)->SetTextColor(RGB(51, 51, 51));
    const QString a = QString::fromLatin1(align);
    if (a == QLatin1String("left")) label->SetAlignLeft();
    if (a == QLatin1String("centre")) label->SetAlignCenter();
    if (a == QLatin1String("bold")) {
      label->SetAlignLeft();
      label->SetFontBold();
    }
    label->SetWindowText(QStringLiteral("Meeting room"));
    sheet.Cell(OnSurface(label, body), QStringLiteral("label %1").arg(a));
  }
  for (const char* state : {"normal", "hover", "pressed", "disabled"}) {
    QWidget parent;
    auto* btn = new CXEBmpButton(0, &parent);
    btn->resize(80, 26);
    btn->setText(QStringLiteral("Play"));
    btn->SetDrawText(1)->SetTextColors(RGB(51, 51, 51), RGB(51, 133, 237), RGB(35, 111, 208),
                                       RGB(195, 201, 210));
    const QString s = QString::fromLatin1(state);
    if (s == QLatin1String("hover")) Enter(btn);
    if (s == QLatin1String("pressed")) btn->setDown(true);
    if (s == QLatin1String("disabled")) btn->setEnabled(false);
    sheet.Cell(OnSurface(btn, body), QStringLiteral("bitmap %1").arg(s));
  }
  {
    CXETip tip;
    ASSERT_TRUE(tip.Create());
    tip.Show(0, 0, QStringLiteral("Turn the microphone on"));
    // The tip consists of three separate windows, so their widths are added up and the pieces
    // painted side by side into one image.
    const int w = tip.LeftWnd()->width() + tip.MidWnd()->width() + tip.RightWnd()->width();
    QImage img(w, tip.MidWnd()->height(), QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    int x = 0;
    // A braced list needs one element type, which is why the middle window's pointer is cast to
    // QWidget*.
    for (QWidget* piece : {tip.LeftWnd(), static_cast<QWidget*>(tip.MidWnd()), tip.RightWnd()}) {
      p.drawImage(x, 0, Render(piece));
      x += piece->width();
    }
    // The painter would live until the end of the block, so it is ended by hand before img is used
    // as the source of another drawing.
    p.end();
    QImage framed(img.width() + 16, img.height() + 16, QImage::Format_ARGB32_Premultiplied);
    framed.fill(body);
    // This painter is a temporary that ends with the statement, so framed is complete when it is
    // handed to the sheet.
    QPainter(&framed).drawImage(8, 8, img);
    sheet.Cell(framed, QStringLiteral("three-part tip"));
  }

  sheet.Section(QStringLiteral("CDlgPopMsg on CDlgCommon (types 0, 1, 2, 14 with countdown, 15, 22)"));
  // Each pair is type, then countdown in seconds, while the constructor below takes the countdown
  // before the type.
  const std::pair<int, int> boxes[] = {{0, 0}, {1, 0}, {2, 0}, {14, 10}, {15, 0}, {22, 0}};
  for (auto [type, countdown] : boxes) {
    CDlgPopMsg box(QStringLiteral("Notice"),
                   QStringLiteral("The meeting will end in five minutes. Save your documents."), countdown,
                   type, nullptr, false);
    box.Create();
    // Both timers are stopped right after Create() so that neither can alter or end the box before
    // it is drawn; the countdown picture therefore shows the starting seconds.
    box.KillTimer(TIMER_POPMSG_SHOW);
    box.KillTimer(TIMER_POPMSG_COUNTDOWN);
    // One box has its OK button hovered, which shows that look in place inside a dialog; the label
    // below names it.
    if (type == 1) Enter(box.OkButton());
    sheet.Cell(
        Render(&box),
        QStringLiteral("type %1%2").arg(type).arg(type == 1 ? QStringLiteral(", OK hovered") : QString()));
  }

  sheet.Section(QStringLiteral("CDlgPopSwitch on CKZDialogEx with CButtonCheck entries (modes 1, 3, 4)"));
  for (int mode : {1, 3, 4}) {
    CDlgPopSwitch list(nullptr);
    list.SetListMode(mode);
    list.SetBkImage(502, false);
    list.Create();
    list.AddItem(1, QStringLiteral("Gallery view"));
    list.AddItem(2, QStringLiteral("Speaker view"));
    list.AddItem(3, QStringLiteral("Disabled entry"));
    list.AddItem(4, QStringLiteral("Hovered entry"));
    // Mode 4 marks its checked entry with the accent colour instead of a tick, and the check is
    // put on entry 2 there and on entry 1 in the other modes.
    list.CheckItem(mode == 4 ? 2 : 1, 1);
    list.EnableItem(3, false);
    list.UpdateItems();
    // Four rows at a pitch of 38 below a top margin of 11, less 6 at the bottom, give 157. The
    // last row, 20 high, ends at 11 + 3 * 38 + 20 = 145 and so fits.
    list.resize(150, 11 + 38 * 4 - 6);
    // The cell is taken from the list's own surface, not from Render(), so the list is redrawn
    // after the change of size.
    list.Redraw(true);
    Enter(list.Item(4));
    // The list is told about the hover as well as the entry itself, with the id 4 that was given
    // to AddItem().
    list.OnItemHover(kz::ui::POPSWITCH_ITEM_ID, 4);
    sheet.Cell(Layered(list.Surface(), list.ConstantAlpha()), QStringLiteral("mode %1").arg(mode));
  }
  {
    // Two entries are the case in which PopSwitchBackground() returns one whole piece instead of
    // bands. The height is 11 + 76 - 6 = 81.
    CDlgPopSwitch two(nullptr);
    two.SetListMode(1);
    two.SetBkImage(502, false);
    two.Create();
    two.AddItem(1, QStringLiteral("Share screen"));
    two.AddItem(2, QStringLiteral("Share media file"));
    two.UpdateItems();
    two.resize(150, 11 + 38 * 2 - 6);
    two.Redraw(true);
    sheet.Cell(Layered(two.Surface(), two.ConstantAlpha()), QStringLiteral("two rows"));
  }

  sheet.Section(QStringLiteral("CDlgUserlistMsg, CMsgTipsDlg, CKZDialogStand, CDlgCommon"));
  {
    CDlgUserlistMsg notice;
    notice.SetBackground(1108);
    notice.Create();
    notice.SetText(QStringLiteral("Alice (1001) has joined the meeting"));
    QWidget main;
    main.setGeometry(0, 0, 800, 600);
    notice.ShowCenteredOn(&main);
    sheet.Cell(Layered(notice.Surface(), notice.ConstantAlpha()), QStringLiteral("transient notice"));
    // Runs the hide step directly, so the test does not wait for the real timer.
    notice.OnTimer(TIMER_USERLISTMSG_HIDE);
  }
  {
    QWidget main;
    main.setGeometry(0, 0, 800, 600);
    CMsgTipsMgr mgr;
    mgr.SetMainWnd(&main);
    mgr.ShowTips(QStringLiteral("Low disk space: recording stops soon"));
    // Stops the test here if no tip was made, because the lines below dereference the pointer.
    ASSERT_NE(mgr.CurrentTip(), nullptr);
    sheet.Cell(OnSurface(mgr.CurrentTip(), QColor(0x5A, 0x6B, 0x80), 10),
               QStringLiteral("slide-in tip, open"));
    CMsgTipsDlg* tip = mgr.CurrentTip();
    // Calls the timers in the order in which the slide model runs them: the open tick finds the
    // tip already at full width, the hold tick ends the wait, and the close tick takes the first
    // step. The second picture is therefore narrower than the first.
    tip->OnTimer(TIMER_TIPS_OPEN);
    tip->OnTimer(TIMER_TIPS_HOLD);
    tip->OnTimer(TIMER_TIPS_CLOSE);
    sheet.Cell(OnSurface(tip, QColor(0x5A, 0x6B, 0x80), 10), QStringLiteral("closing"));
    // Takes the tip down while the main window it was shown for still exists.
    mgr.DestroyTips(nullptr);
  }
  {
    class Stand : public CKZDialogStand {
     public:
      void LayoutChildren() override {
        // Layout can run more than once, so the button is created on the first call and just moved
        // on later ones.
        if (!btn) {
          btn = new CKzPngButton(this, 1035);
          btn->LoadImages(178, 176, 176);
          btn->SetTextColors(RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255));
          btn->SetText(QStringLiteral("Tool"));
          btn->SetDrawText(1);
          // A child added to a parent that is already visible stays hidden until it is shown
          // itself.
          btn->show();
        }
        btn->MoveWindow(10, 10, 60, 24);
      }
      CKzPngButton* btn = nullptr;
    } stand;
    stand.Create();
    stand.resize(80, 44);
    stand.show();
    Pump();
    // What the screen shows: the dialog's pixels outside the key colour over the desktop.
    stand.clearMask();
    // Rendering over the key colour leaves it in every pixel the dialog does not paint, which is
    // what the region below is computed from.
    const QImage face = Render(&stand, ColorFromRef(CKZDialogStand::KEY_COLOR));
    QImage shown(face.size(), QImage::Format_ARGB32_Premultiplied);
    shown.fill(QColor(0x5A, 0x6B, 0x80));
    {
      // The inner block ends the painter before the picture is passed to the sheet.
      QPainter p(&shown);
      p.setClipRegion(kz::ColorKeyRegion(face, CKZDialogStand::KEY_COLOR));
      p.drawImage(0, 0, face);
    }
    sheet.Cell(shown, QStringLiteral("colour-keyed"));
  }
  {
    CDlgCommon common;
    common.resize(220, 110);
    sheet.Cell(Render(&common), QStringLiteral("common dialog"));
  }

  sheet.Section(QStringLiteral("Scale factor 1.5 (large picture variants)"));
  {
    // The scale, the fonts and the skin colours are global and are all set before the box is
    // built, since it is meant to be created at 1.5 throughout.
    g_fExchangePW = 1.5;
    CreateDefaultFonts(1.5);
    g_ConfigManger.LoadSkinColors();
    CDlgPopMsg box(QStringLiteral("Leave meeting"), QStringLiteral("Do you want to leave the meeting?"), 0, 1,
                   nullptr, false);
    box.Create();
    box.KillTimer(TIMER_POPMSG_SHOW);
    sheet.Cell(Render(&box), QStringLiteral("type 1 at 1.5"));
    // Puts all three globals back. Build() measures and draws its labels with g_fontDefault, so
    // without this the whole sheet would get captions at 1.5, and later tests in the same process
    // would start from the wrong scale.
    g_fExchangePW = 1.0;
    CreateDefaultFonts(1.0);
    g_ConfigManger.LoadSkinColors();
  }

  const QImage img = sheet.Build();
  // KZ_BINARY_DIR is joined to the file name as adjacent literals, so it has to be defined as a
  // quoted string.
  const QString path = QStringLiteral(KZ_BINARY_DIR "/contact_sheet_ui1.png");
  ASSERT_TRUE(img.save(path)) << path.toStdString();
  // A coarse check that the sections were laid out at all; how the controls look is left to
  // whoever opens the picture.
  EXPECT_GT(img.height(), 400);
}
