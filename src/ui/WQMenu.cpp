/*
 * Builds pop-up menus that draw their own items on top of QMenu. An appended entry exists twice:
 * as a QAction, which Qt uses for layout, keyboard and mouse, and as a WQMenuData record whose
 * address is stored in the action. Both lists keep the same order, so one position addresses both.
 * When a menu opens, the style asks MeasureItem for sizes and the pop-up window calls DrawItem to
 * paint. Icons live in global lists shared between menus and are found by command id. A menu needs
 * CreatePopupMenu or a loaded template before entries can be appended.
 */
#include "ui/WQMenu.h"

#include <QApplication>
#include <QFile>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>
#include <QWidget>
#include <algorithm>

#include "Common/ConfigManger.h"
#include "Common/Fonts.h"
#include "Common/SkinStyle.h"
#include "platform/core/Log.h"
#include "platform/core/MessageTarget.h"
#include "ui/SysColors.h"

using namespace kz::ui;

// While g_nWinVersionType keeps this value, IsKnownShellVersion and IsXPThemeLook are both false,
// and flat drawing depends on g_nMenuDrawModeClassic alone.
int GetWinVersionType() {
  return 1;
}

int g_nWinVersionType = GetWinVersionType();
// Pop-ups attached as sub-menus, held as plain pointers. DestroyMenu removes a menu's entries
// before it deletes the window.
QList<QMenu*> g_menuPopupList;
// Runs in parallel with g_menuImageIds: entry i of one belongs to entry i of the other. When
// variants are made, one id fills four neighbouring entries (normal, lightened, disabled, shadow),
// and a record's index points at the first.
QList<QImage> g_menuImageList;
QList<UINT> g_menuImageIds;
int g_bMenuSelectDisabled = 1;
int g_nMenuDrawModeXP = 1;
int g_nMenuDrawModeClassic = 0;
int g_bMenuImageVariants = 1;
int g_bMenuPadAccel = 1;
int g_bMenuPadAccel2 = 1;
int g_bMenuColorBitmapSeen = 0;

bool IsKnownShellVersion() {
  return g_nWinVersionType >= 2;
}

// There is no theme registry here: the classic theme is never current.
bool IsClassicTheme() {
  return false;
}

bool IsXPThemeLook() {
  return g_nWinVersionType == 7 && !IsClassicTheme();
}

// Only the value 1 means flat. The result affects item sizes, which icon variants are stored and
// whether the pad flags are consulted.
bool IsFlatDrawMode() {
  return (IsXPThemeLook() ? g_nMenuDrawModeXP : g_nMenuDrawModeClassic) == 1;
}

COLORREF BlendToWhite(COLORREF c, double f) {
  if (!(f > 0 && f <= 1)) return c;
  const auto blend = [f](int v) { return static_cast<int>(f * (255 - v) + v); };
  return RGB(blend(GetRValue(c)), blend(GetGValue(c)), blend(GetBValue(c)));
}

// A null pointer means no text at all, which m_bHasText keeps apart from an empty string.
void WQMenuData::SetText(const QString* text) {
  m_bHasText = text != nullptr;
  m_text = text ? *text : QString();
}

namespace {

QColor Ref(COLORREF c) {
  return ColorFromRef(c);
}

COLORREF MenuBackground() {
  return GetSysColorRef(IsXPThemeLook() ? COLOR_BTNFACE : COLOR_MENU);
}

// The system's menu font with its height one unit smaller.
QFont MenuFont() {
  QFont f = QApplication::font("QMenu");
  // A font sized in points loses 0.75 instead, which is one pixel at 96 dpi. Sizes of 1 or less
  // stay as they are.
  if (f.pixelSize() > 1)
    f.setPixelSize(f.pixelSize() - 1);
  else if (f.pointSizeF() > 1)
    f.setPointSizeF(f.pointSizeF() - 0.75);
  return f;
}

bool SameColour(QRgb px, COLORREF c) {
  return qRed(px) == GetRValue(c) && qGreen(px) == GetGValue(c) && qBlue(px) == GetBValue(c);
}

// Image treatments: every pixel that is not the background is replaced.
template <typename F>
QImage Treat(const QImage& src, F f) {
  // The 32-bit format makes a scan line an array of QRgb that can be changed in place; src itself
  // is not touched.
  QImage img = src.convertToFormat(QImage::Format_ARGB32);
  const COLORREF back = GetSysColorRef(COLOR_BTNFACE);
  for (int y = 0; y < img.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < img.width(); ++x) {
      if (qAlpha(line[x]) == 0 || SameColour(line[x], back)) continue;
      const COLORREF c = f(RGB(qRed(line[x]), qGreen(line[x]), qBlue(line[x])));
      line[x] = qRgba(GetRValue(c), GetGValue(c), GetBValue(c), qAlpha(line[x]));
    }
  }
  return img;
}

QImage LightenBitmap(const QImage& src) {
  return Treat(src, [](COLORREF c) { return BlendToWhite(c, 0.3); });
}

// Ignores the source colours and fills the shape with a single tone; the alpha of each pixel is
// kept.
QImage DisabledBitmap(const QImage& src) {
  const COLORREF shadow = GetSysColorRef(COLOR_BTNSHADOW);
  const COLORREF c = IsXPThemeLook() ? shadow : BlendToWhite(shadow, 0.49);
  return Treat(src, [c](COLORREF) { return c; });
}

// The average of the three channels sets how far the shadow colour moves towards white, so light
// parts of the icon stay lighter than dark ones. A black pixel gets the plain shadow colour,
// because BlendToWhite returns its input for f = 0.
QImage ShadowBitmap(const QImage& src) {
  return Treat(src, [](COLORREF c) {
    const int grey = (GetRValue(c) + GetGValue(c) + GetBValue(c)) / 3;
    return BlendToWhite(GetSysColorRef(COLOR_BTNSHADOW), grey / 255.0);
  });
}

// White copy one pixel down and right under a grey one.
void DrawEmbossed(QPainter& p, const QImage& icon, QPoint at) {
  const COLORREF face = GetSysColorRef(COLOR_BTNFACE);
  const COLORREF light = GetSysColorRef(COLOR_BTNHIGHLIGHT);
  // Unlike Treat, this also counts highlight-coloured pixels as background, makes the background
  // transparent and the remaining pixels fully opaque.
  const auto mono = [&](COLORREF colour) {
    QImage img = icon.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
      for (int x = 0; x < img.width(); ++x) {
        const bool background =
            qAlpha(line[x]) == 0 || SameColour(line[x], face) || SameColour(line[x], light);
        line[x] =
            background ? qRgba(0, 0, 0, 0) : qRgb(GetRValue(colour), GetGValue(colour), GetBValue(colour));
      }
    }
    return img;
  };
  // The light copy goes first, so that the grey one covers it and only its offset edge shows.
  p.drawImage(at + QPoint(1, 1), mono(light));
  p.drawImage(at, mono(GetSysColorRef(COLOR_BTNSHADOW)));
}

}  // namespace

// The pop-up window of a WQMenu: Qt's menu does the keyboard, mouse and
// sub-menu work; sizes and painting come from the WQMenu.
class WQMenuPopup : public QMenu {
 public:
  explicit WQMenuPopup(WQMenu* owner) : m_owner(owner) {}
  // Not owned. The WQMenu deletes this window in DestroyMenu, which its destructor also calls, so
  // the owner outlives it.
  WQMenu* m_owner;
  // The action whose style option was filled last. QMenu fills the option just before it asks the
  // style for that item's size, and the size query itself names no action, so WQMenuStyle finds
  // the record through this. It is mutable because initStyleOption is const.
  mutable const QAction* m_measuring = nullptr;

  // Gives null for an action without stored data too, since an empty QVariant converts to 0.
  static const WQMenuData* RecordOf(const QAction* a) {
    return a ? reinterpret_cast<const WQMenuData*>(a->data().value<quintptr>()) : nullptr;
  }

 protected:
  void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override {
    QMenu::initStyleOption(option, action);
    m_measuring = action;
  }

  void paintEvent(QPaintEvent* e) override {
    QPainter p(this);
    p.fillRect(rect(), Ref(MenuBackground()));
    p.setPen(SysQColor(COLOR_BTNSHADOW));
    // A one-pixel pen draws the right and bottom edges just outside the given rectangle, so it is
    // shrunk by one to stay visible.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    for (QAction* a : actions()) {
      const QRect r = actionGeometry(a);
      const WQMenuData* record = RecordOf(a);
      if (!record || !r.isValid() || !e->rect().intersects(r)) continue;
      UINT state = 0;
      if (a == activeAction()) state |= ODS_SELECTED;
      if (!a->isEnabled()) state |= ODS_GRAYED;
      if (a->isChecked()) state |= ODS_CHECKED;
      m_owner->DrawItem(p, *record, r, state);
    }
  }
};

namespace {

// Answers item sizes and four frame metrics for the pop-ups and passes other queries to the base
// style. A widget that is not a WQMenuPopup, or an action without a record, gets the normal item
// size.
class WQMenuStyle : public QProxyStyle {
 public:
  WQMenuStyle() : QProxyStyle(nullptr) {}

  QSize sizeFromContents(ContentsType type, const QStyleOption* opt, const QSize& size,
                         const QWidget* widget) const override {
    if (type == CT_MenuItem) {
      if (auto* popup = dynamic_cast<const WQMenuPopup*>(widget)) {
        if (const WQMenuData* record = WQMenuPopup::RecordOf(popup->m_measuring)) {
          int w = 0, h = 0;
          popup->m_owner->MeasureItem(*record, &w, &h);
          // Qt skips empty sizes; a separator keeps its height.
          return QSize(std::max(1, w), h);
        }
      }
    }
    return QProxyStyle::sizeFromContents(type, opt, size, widget);
  }

  int pixelMetric(PixelMetric metric, const QStyleOption* opt, const QWidget* widget) const override {
    switch (metric) {
      case PM_MenuPanelWidth:
        return 1;
      case PM_MenuHMargin:
      case PM_MenuVMargin:
        return 2;
      case PM_MenuDesktopFrameWidth:
        return 0;
      default:
        return QProxyStyle::pixelMetric(metric, opt, widget);
    }
  }
};

// QWidget::setStyle takes no ownership, so one instance can serve the pop-ups. It is deleted with
// qApp, which must therefore exist before the first menu is created.
QStyle* SharedMenuStyle() {
  static QStyle* style = [] {
    auto* s = new WQMenuStyle;
    s->setParent(qApp);
    return s;
  }();
  return style;
}

}  // namespace

WQMenu::WQMenu() = default;

WQMenu::~WQMenu() {
  DestroyMenu();
}

// Scales by g_fExchangePW and truncates: at 1.25, 16 becomes 20 and 7 becomes 8.
int WQMenu::Px(int v) const {
  return static_cast<int>(v * g_fExchangePW);
}

// Refuses to replace an existing window; DestroyMenu has to run first. The window has no parent,
// so this object is responsible for deleting it.
BOOL WQMenu::CreatePopupMenu() {
  if (m_hMenu) return FALSE;
  auto* popup = new WQMenuPopup(this);
  popup->setStyle(SharedMenuStyle());
  popup->setFont(g_fontDefault);
  m_hMenu = popup;
  return TRUE;
}

// Also works on a menu that was never created. Sub-menus built from a template are destroyed along
// with m_ownedPopups, while those attached through AppendPopup belong to the caller and are merely
// forgotten.
BOOL WQMenu::DestroyMenu() {
  if (m_hMenu) g_menuPopupList.removeAll(m_hMenu.data());
  for (QMenu* popup : m_popups) g_menuPopupList.removeAll(popup);
  m_popups.clear();
  m_ownedPopups.clear();
  m_items.clear();
  delete m_hMenu.data();
  m_hMenu = nullptr;
  return TRUE;
}

// MF_POPUP is masked out because a sub-menu needs a WQMenu to attach, which AppendPopup takes.
BOOL WQMenu::AppendMenu(UINT nFlags, UINT nIDNewItem, const QString& text, int nImage) {
  return AppendItem(text, nFlags & ~MF_POPUP, nIDNewItem, nImage, nullptr);
}

// The sub-menu must already have its window, since that is what the action attaches. Ownership
// stays with the caller.
BOOL WQMenu::AppendPopup(UINT nFlags, WQMenu* pPopup, const QString& text) {
  if (!pPopup || !pPopup->m_hMenu) return FALSE;
  return AppendItem(text, nFlags | MF_POPUP, 0, -1, pPopup);
}

BOOL WQMenu::AppendItem(const QString& text, UINT nFlags, UINT nID, int nImage, WQMenu* pPopup) {
  if (!m_hMenu) return FALSE;
  // Id 0 without a sub-menu makes a separator, and of the caller's flags only MF_BYPOSITION
  // survives.
  if (nID == 0 && !pPopup)
    nFlags = (nFlags & MF_BYPOSITION) ? (MF_SEPARATOR | MF_OWNERDRAW | MF_BYPOSITION)
                                      : (MF_SEPARATOR | MF_OWNERDRAW);
  else
    nFlags |= MF_OWNERDRAW;
  if (pPopup) {
    g_menuPopupList.append(pPopup->m_hMenu);
    m_popups.push_back(pPopup->m_hMenu);
  }

  auto record = std::make_unique<WQMenuData>();
  record->SetText(&text);
  // A negative image number reuses whatever image is already registered for this id, with -1 for
  // none. If LoadPNG returns null, the record keeps its default index.
  if (nImage < 0) {
    record->nSharedImage = FindSharedImage(nID);
  } else if (const QImage* image = g_ConfigManger.LoadPNG(static_cast<UINT>(nImage))) {
    record->nSharedImage = AddSharedImage(nID, *image);
  }
  record->nFlags = nFlags;
  record->nID = nID;

  QAction* action = nullptr;
  if (nFlags & MF_SEPARATOR) {
    action = m_hMenu->addSeparator();
  } else {
    // The label alone: the accelerator after a tab is not drawn, and Qt would
    // otherwise widen the menu for it.
    action = m_hMenu->addAction(text.section(QLatin1Char('\t'), 0, 0));
    if (pPopup) action->setMenu(pPopup->m_hMenu);
    action->setCheckable(true);
    action->setChecked(nFlags & MF_CHECKED);
    action->setEnabled(!(nFlags & (MF_GRAYED | MF_DISABLED)));
  }
  // The action holds the bare address of the record. Growth of m_items moves the unique_ptrs but
  // not the records they point to, so the address holds until m_items is cleared.
  action->setData(QVariant::fromValue(reinterpret_cast<quintptr>(record.get())));
  m_items.push_back(std::move(record));
  if (m_bLoaded) SyncPopupItems();
  return TRUE;
}

QAction* WQMenu::ActionAt(int pos) const {
  if (!m_hMenu) return nullptr;
  const QList<QAction*> actions = m_hMenu->actions();
  return pos >= 0 && pos < actions.size() ? actions.at(pos) : nullptr;
}

// With MF_BYPOSITION nID is an index, otherwise a command id whose first match counts. Sub-menus
// are not searched, and callers treat a negative result as not found.
int WQMenu::PositionOf(UINT nID, UINT flags) const {
  if (flags & MF_BYPOSITION) return static_cast<int>(nID) < GetMenuItemCount() ? static_cast<int>(nID) : -1;
  for (int i = 0; i < GetMenuItemCount(); ++i)
    if (m_items[i]->nID == nID && !(m_items[i]->nFlags & MF_SEPARATOR)) return i;
  return -1;
}

// nCheck carries both the way to search and the new state. Record and action change together
// because DrawItem consults both. Returns the previous MF_CHECKED bit, or 0xFFFFFFFF when there is
// no such item.
UINT WQMenu::CheckMenuItem(UINT nIDCheckItem, UINT nCheck) {
  const int pos = PositionOf(nIDCheckItem, nCheck);
  QAction* action = ActionAt(pos);
  if (pos < 0 || !action) return 0xFFFFFFFF;
  WQMenuData& record = *m_items[pos];
  const UINT previous = record.nFlags & MF_CHECKED;
  record.nFlags = (record.nFlags & ~MF_CHECKED) | (nCheck & MF_CHECKED);
  action->setChecked(nCheck & MF_CHECKED);
  return previous;
}

// Either bit, grayed or disabled, switches the action off, and the record remembers which one was
// given; with neither the item is enabled. The return value follows CheckMenuItem.
UINT WQMenu::EnableMenuItem(UINT nIDEnableItem, UINT nEnable) {
  const int pos = PositionOf(nIDEnableItem, nEnable);
  QAction* action = ActionAt(pos);
  if (pos < 0 || !action) return 0xFFFFFFFF;
  WQMenuData& record = *m_items[pos];
  const UINT previous = record.nFlags & (MF_GRAYED | MF_DISABLED);
  record.nFlags = (record.nFlags & ~(MF_GRAYED | MF_DISABLED)) | (nEnable & (MF_GRAYED | MF_DISABLED));
  action->setEnabled(!(nEnable & (MF_GRAYED | MF_DISABLED)));
  return previous;
}

// A sub-menu entry has no command id and gives the same 0xFFFFFFFF as a bad position.
UINT WQMenu::GetMenuItemID(int pos) const {
  const WQMenuData* record = GetItemData(pos);
  if (!record) return 0xFFFFFFFF;
  return (record->nFlags & MF_POPUP) ? 0xFFFFFFFF : record->nID;
}

const WQMenuData* WQMenu::GetItemData(int pos) const {
  return pos >= 0 && pos < GetMenuItemCount() ? m_items[pos].get() : nullptr;
}

// Blocks until the menu closes. With TPM_RETURNCMD the result is the chosen id; otherwise
// WM_COMMAND is posted to pWnd, which must be a CMessageTarget, and TRUE means that it was posted.
// A menu closed without a choice gives a null action, hence no record and FALSE.
BOOL WQMenu::TrackPopupMenu(UINT nFlags, int x, int y, QWidget* pWnd) {
  if (!m_hMenu) return FALSE;
  QAction* chosen = m_hMenu->exec(QPoint(x, y));
  const WQMenuData* record = WQMenuPopup::RecordOf(chosen);
  if (!record || (record->nFlags & (MF_SEPARATOR | MF_POPUP))) return FALSE;
  if (nFlags & TPM_RETURNCMD) return static_cast<BOOL>(record->nID);
  auto* owner = dynamic_cast<kz::CMessageTarget*>(pWnd);
  if (!owner) return FALSE;
  return kz::PostMessage(owner->GetSafeHwnd(), WM_COMMAND, record->nID, 0) ? TRUE : FALSE;
}

// Returns at once, and onChosen runs later with the id of the chosen entry. Choices in sub-menus
// arrive too, because QMenu also emits triggered on the parent menu.
void WQMenu::PopupMenu(int x, int y, std::function<void(UINT)> onChosen) {
  if (!m_hMenu) return;
  // Without this, each opening would add another handler and one choice would be reported several
  // times.
  QObject::disconnect(m_chosen);
  m_chosen = QObject::connect(m_hMenu.data(), &QMenu::triggered, m_hMenu.data(),
                              [onChosen = std::move(onChosen)](QAction* a) {
                                const WQMenuData* record = WQMenuPopup::RecordOf(a);
                                if (!record || (record->nFlags & (MF_SEPARATOR | MF_POPUP))) return;
                                if (onChosen) onChosen(record->nID);
                              });
  m_hMenu->popup(QPoint(x, y));
}

// Finds the first entry for the id, which is the normal image and not a variant; -1 if there is
// none.
int WQMenu::FindSharedImage(UINT nID) const {
  const int index = static_cast<int>(g_menuImageIds.indexOf(nID));
  return index;
}

int WQMenu::AddSharedImage(UINT nID, const QImage& image) {
  QImage icon = image.scaled(m_nIconWidth, m_nIconHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  QList<QImage> images{icon};
  if (IsFlatDrawMode() && g_bMenuImageVariants)
    images << LightenBitmap(icon) << DisabledBitmap(icon) << ShadowBitmap(icon);
  const int existing = FindSharedImage(nID);
  // A known id has its images overwritten in place, so indexes held by records of other menus stay
  // valid and show the new icon.
  if (existing >= 0) {
    for (int i = 0; i < images.size() && existing + i < g_menuImageList.size(); ++i)
      g_menuImageList[existing + i] = images[i];
    return existing;
  }
  const int index = static_cast<int>(g_menuImageList.size());
  for (const QImage& img : images) {
    g_menuImageList.append(img);
    g_menuImageIds.append(nID);
  }
  return index;
}

int WQMenu::MeasureTextWidth(const QString& text) {
  if (g_nWinVersionType == 0) return 0;
  return QFontMetrics(MenuFont()).horizontalAdvance(text);
}

// A separator has no width, so it does not widen the menu, and outside flat mode it takes half an
// item's height. Example outside flat mode at scale 1 with 16 x 16 icons: extra is 4, the height
// is at least 20, and a text 60 wide gives 60 + 32 + 1 = 93.
void WQMenu::MeasureItem(const WQMenuData& item, int* width, int* height) const {
  const bool flat = IsFlatDrawMode();
  const int w = Px(m_nIconWidth);
  const int h = Px(m_nIconHeight);
  const int extra = Px(flat && g_bMenuImageVariants ? 7 : 4);
  const int cyMenu = Px(SM_CYMENU_PX);
  if (item.nFlags & MF_SEPARATOR) {
    *width = 0;
    *height = flat ? Px(3) : std::max((h + extra) / 2, cyMenu / 2);
    return;
  }
  const int textWidth = MeasureTextWidth(item.GetText());
  *width = flat ? w + extra + textWidth + Px(8) : textWidth + 2 * w + 1;
  *height = std::max(h + extra, cyMenu);
}

void WQMenu::DrawItem(QPainter& p, const WQMenuData& item, const QRect& rc, UINT state) const {
  // Both exits restore the painter, since paintEvent uses the same one for the next item.
  p.save();
  if ((state & ODS_GRAYED) && (state & ODS_SELECTED) && !g_bMenuSelectDisabled) state &= ~ODS_SELECTED;
  const COLORREF k = MenuBackground();
  // Rt and B lie one past the last pixel, unlike QRect::right() and bottom(), hence the Rt - 1 in
  // the separator lines.
  const int L = rc.left(), T = rc.top(), Rt = rc.left() + rc.width(), B = rc.top() + rc.height();
  const int W = Px(m_nIconWidth), H = Px(m_nIconHeight);

  if (item.nFlags & MF_SEPARATOR) {
    p.fillRect(rc, Ref(k));
    // A dark line with a light one directly below reads as an engraved groove.
    const int y = T + rc.height() / 2;
    p.setPen(SysQColor(COLOR_BTNSHADOW));
    p.drawLine(L, y, Rt - 1, y);
    p.setPen(SysQColor(COLOR_BTNHIGHLIGHT));
    p.drawLine(L, y + 1, Rt - 1, y + 1);
    p.restore();
    return;
  }

  const bool selected = state & ODS_SELECTED;
  const bool grayed = state & (ODS_GRAYED | ODS_DISABLED);
  const bool checked = (state & ODS_CHECKED) || (item.nFlags & MF_CHECKED);
  COLORREF text = GetSysColorRef(COLOR_MENUTEXT);
  const QImage* image = nullptr;
  // The item's own image list comes first; if its marker, list or index does not qualify, the
  // shared image is tried, and failing that the item has no icon.
  if (item.nOwnListMarker >= 0 && item.pOwnImages && item.nOwnImage >= 0 &&
      item.nOwnImage < item.pOwnImages->size())
    image = &item.pOwnImages->at(item.nOwnImage);
  else if (item.nSharedImage >= 0 && item.nSharedImage < g_menuImageList.size())
    image = &g_menuImageList.at(item.nSharedImage);

  p.fillRect(rc, Ref(k));
  if (selected) {
    QRect fill = rc;
    // The highlight leaves out the icon column, which keeps its own background behind an icon or
    // tick.
    if (image || checked) fill.setLeft(L + W + Px(5));
    p.fillRect(fill, SysQColor(COLOR_HIGHLIGHT));
    text = GetSysColorRef(COLOR_HIGHLIGHTTEXT);
  }

  // Centres a square that is the icon plus two pixels on each side: a row of 26 with H = 16 gives
  // 3. A row that is too low gives 0.
  const int d = std::max(0, (rc.height() - H - 4) / 2);
  if (image) {
    const QRect square(L, T + d, W + 4, H + 4);
    // A checked item with an icon gets no tick; a lighter square behind the icon marks it, unless
    // the row is selected or grayed.
    p.fillRect(square, Ref(checked && !selected && !grayed ? BlendToWhite(k, 0.6) : k));
    if (IsKnownShellVersion() && !grayed && (selected || checked)) {
      // Swapping the two edge colours makes the frame look pressed in for a checked item and
      // raised for a merely selected one.
      const bool sunken = checked;
      p.setPen(SysQColor(sunken ? COLOR_BTNSHADOW : COLOR_BTNHIGHLIGHT));
      p.drawLine(square.topLeft(), square.topRight());
      p.drawLine(square.topLeft(), square.bottomLeft());
      p.setPen(SysQColor(sunken ? COLOR_BTNHIGHLIGHT : COLOR_BTNSHADOW));
      p.drawLine(square.bottomLeft(), square.bottomRight());
      p.drawLine(square.topRight(), square.bottomRight());
    }
    const QPoint at(L + 2, T + d + 2);
    // While g_bMenuColorBitmapSeen is 0, grayed icons are embossed whatever m_bEmbossDib says.
    // ShadowBitmap is used only with that flag set and embossing off.
    if (!grayed)
      p.drawImage(QRect(at, QSize(W, H)), *image);
    else if (m_bEmbossDib || !g_bMenuColorBitmapSeen)
      DrawEmbossed(p, image->scaled(W, H), at);
    else
      p.drawImage(QRect(at, QSize(W, H)), ShadowBitmap(*image));
  } else if (checked) {
    const QRect box(L + 1, T + d + 2, W, H);
    p.fillRect(box, Ref(selected ? k : BlendToWhite(k, 0.6)));
    if (IsKnownShellVersion()) {
      p.setPen(SysQColor(COLOR_BTNSHADOW));
      p.drawRect(box.adjusted(0, 0, -1, -1));
    }
    // The tick: seven one-pixel columns, each three pixels high.
    static constexpr int kTickTop[7] = {2, 3, 4, 3, 2, 1, 0};
    const double s = std::max(1.0, g_fExchangePW);
    const QColor tick = SysQColor(grayed ? COLOR_GRAYTEXT : COLOR_MENUTEXT);
    for (int x = 0; x < 7; ++x)
      p.fillRect(QRectF(box.left() + (4 + x) * s, box.top() + (4 + kTickTop[x]) * s, s, 3 * s), tick);
  }

  QString label = item.GetText();
  if (!label.isEmpty()) {
    QRect textRect(L + W + Px(9), T - 1, Rt - (L + W + Px(9)), B - T);
    const int tab = static_cast<int>(label.indexOf(QLatin1Char('\t')));
    if (tab >= 0) {
      // The accelerator is left out of the label, yet an item that has one still gives up W pixels
      // on the right.
      label = label.left(tab);
      textRect.setRight(textRect.right() - W);
    }
    p.setFont(g_fontDefault);
    const QString shown = p.fontMetrics().elidedText(label, Qt::ElideRight, std::max(0, textRect.width()));
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
    if (!grayed) {
      p.setPen(Ref(text));
      p.drawText(textRect, flags, shown);
    } else if (selected) {
      p.setPen(Ref(k));
      p.drawText(textRect, flags, shown);
    } else {
      // The light copy must be drawn first, so the grey text lies over it and looks engraved.
      p.setPen(SysQColor(COLOR_BTNHIGHLIGHT));
      p.drawText(textRect.translated(1, 1), flags, shown);
      p.setPen(SysQColor(COLOR_GRAYTEXT));
      p.drawText(textRect, flags, shown);
    }
  }
  p.restore();
}

// Adds spaces to labels that have an accelerator until they are as wide as the widest label plus
// one space. With a space 4 wide and a widest label of 80, the target is 84, and a label of 60
// gets 6 spaces. Labels without a tab count for the width but are not padded. Only the records
// change; the actions keep their short text.
void WQMenu::PadAcceleratorColumn() {
  if (IsFlatDrawMode() && !(g_bMenuPadAccel && g_bMenuPadAccel2)) return;
  const QFontMetrics fm(MenuFont());
  int widest = 0;
  for (const auto& item : m_items)
    widest = std::max(
        widest, fm.horizontalAdvance(item->GetText().section(QLatin1Char('\t'), 0, 0) + QLatin1Char(' ')));
  for (size_t i = 0; i < m_items.size(); ++i) {
    const QString text = m_items[i]->GetText();
    const int tab = static_cast<int>(text.indexOf(QLatin1Char('\t')));
    if (tab < 0) continue;
    QString label = text.left(tab);
    while (fm.horizontalAdvance(label) < widest) label += QLatin1Char(' ');
    const QString padded = label + text.mid(tab);
    m_items[i]->SetText(&padded);
  }
}

// Looks for the first action whose label equals that of some record. From there on, entries with a
// sub-menu get the flags that LoadMenu gives them at the top level. Without a match nothing
// changes.
void WQMenu::SyncPopupItems() {
  int first = -1;
  for (int i = 0; i < GetMenuItemCount() && first < 0; ++i)
    for (const auto& item : m_items)
      if (ActionAt(i) && ActionAt(i)->text() == item->GetText().section(QLatin1Char('\t'), 0, 0)) {
        first = i;
        break;
      }
  if (first < 0) return;
  for (int i = first; i < GetMenuItemCount(); ++i)
    if (QAction* a = ActionAt(i); a && a->menu()) m_items[i]->nFlags = MF_BYPOSITION | MF_POPUP;
}

// Templates are Qt resources named by number, such as :/menu/100. If one is not found, the current
// menu stays, because only the other overload destroys it.
BOOL WQMenu::LoadMenu(UINT nID) {
  QFile file(QStringLiteral(":/menu/%1").arg(nID));
  if (!file.open(QIODevice::ReadOnly)) {
    LOG_WARN("menu template %u not found", nID);
    return FALSE;
  }
  return LoadMenu(file.readAll());
}

BOOL WQMenu::LoadMenu(const QByteArray& tmpl) {
  // A template whose header or items run past its end is refused whole.
  auto word = [&](qsizetype& at, WORD* out) {
    // Words are little-endian and put together from single bytes, so alignment does not matter:
    // 0x34 0x12 gives 0x1234. On failure the position does not move.
    if (at + 2 > tmpl.size()) return false;
    *out = static_cast<WORD>(static_cast<BYTE>(tmpl[at]) | (static_cast<BYTE>(tmpl[at + 1]) << 8));
    at += 2;
    return true;
  };
  qsizetype at = 0;
  WORD version = 0, offset = 0;
  if (!word(at, &version) || !word(at, &offset)) return FALSE;
  // The offset skips further header bytes before the first item. One that points past the end
  // makes the first item read fail.
  at += offset;

  // A bad header has already returned and left the old menu alone. From here on the old menu is
  // gone, even if the items turn out to be damaged.
  DestroyMenu();
  // Keeps AppendItem from calling SyncPopupItems while the tree is half built.
  m_bLoaded = 0;
  if (!CreatePopupMenu()) return FALSE;

  // One open menu on the parse stack. ended is set once the entry with MF_END, the last of its
  // level, has been read.
  struct Level {
    WQMenu* menu;
    bool ended;
  };
  std::vector<Level> stack{{this, false}};
  while (!stack.empty()) {
    WORD flags = 0, id = 0;
    if (!word(at, &flags)) break;
    // A pop-up entry has no id word; its text follows the flags directly.
    if (!(flags & MF_POPUP) && !word(at, &id)) break;
    QString text;
    WORD ch = 0;
    bool terminated = false;
    while (word(at, &ch)) {
      if (ch == 0) {
        terminated = true;
        break;
      }
      text.append(QChar(ch));
    }
    if (!terminated) break;
    // MF_END only describes the template's structure and is kept out of the records.
    const UINT itemFlags = flags & ~MF_END;
    WQMenu* current = stack.back().menu;
    if (flags & MF_POPUP) {
      auto sub = std::make_unique<WQMenu>();
      sub->CreatePopupMenu();
      current->AppendItem(text, itemFlags, 0, -1, sub.get());
      // The level is only marked here, because the entries of the new sub-menu come next and must
      // be read before it can close.
      if (flags & MF_END) stack.back().ended = true;
      stack.push_back({sub.get(), false});
      // Moving the unique_ptr leaves the object where it is, so the pointer on the stack stays
      // valid. The loading menu owns the sub-menus of all depths.
      m_ownedPopups.push_back(std::move(sub));
    } else {
      current->AppendItem(text, itemFlags, id, -1, nullptr);
      if (flags & MF_END) {
        stack.back().ended = true;
        // One final item can close several levels: if the last top-level entry is a pop-up, its
        // last item ends both. Padding waits until a level is complete, since the widest label is
        // not known earlier.
        while (!stack.empty() && stack.back().ended) {
          stack.back().menu->PadAcceleratorColumn();
          stack.pop_back();
        }
      }
    }
  }
  // Each break above leaves at least one level open, so a stack that is not empty means the data
  // ran out. The partial menu is removed.
  if (!stack.empty()) {
    LOG_WARN("menu template ends inside a level");
    DestroyMenu();
    return FALSE;
  }
  // The top level becomes plain items (a separator stays one).
  for (auto& item : m_items) {
    if (item->nFlags & MF_SEPARATOR) continue;
    // Bits such as MF_GRAYED and MF_CHECKED leave the record here, but the action still holds
    // those states from AppendItem.
    item->nFlags = (item->nFlags & MF_POPUP) ? (MF_BYPOSITION | MF_POPUP) : MF_BYPOSITION;
  }
  m_bLoaded = 1;
  return TRUE;
}
