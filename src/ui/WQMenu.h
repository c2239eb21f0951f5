// Pop-up menu whose items the program measures and paints itself in a
// classic look: an icon column at the left, the text in the interface font,
// ticks for checked items. Owners build it item by item (or from a menu
// template) and show it with TrackPopupMenu; the chosen command is posted to
// the owner as WM_COMMAND, or returned with TPM_RETURNCMD.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "platform/core/WinTypes.h"

class QPainter;
class QWidget;

constexpr UINT WM_COMMAND = 0x0111;

constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_ENABLED = 0x0000;
constexpr UINT MF_UNCHECKED = 0x0000;
constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;
constexpr UINT MF_CHECKED = 0x0008;
constexpr UINT MF_POPUP = 0x0010;
constexpr UINT MF_END = 0x0080;
constexpr UINT MF_OWNERDRAW = 0x0100;
constexpr UINT MF_BYPOSITION = 0x0400;
constexpr UINT MF_SEPARATOR = 0x0800;

constexpr UINT TPM_LEFTALIGN = 0x0000;
constexpr UINT TPM_RIGHTBUTTON = 0x0002;
constexpr UINT TPM_NONOTIFY = 0x0080;
constexpr UINT TPM_RETURNCMD = 0x0100;

// Item states of the drawing request.
constexpr UINT ODS_SELECTED = 0x0001;
constexpr UINT ODS_GRAYED = 0x0002;
constexpr UINT ODS_DISABLED = 0x0004;
constexpr UINT ODS_CHECKED = 0x0008;

// One item of the menu.
struct WQMenuData {
  WQMenuData() = default;
  WQMenuData(const WQMenuData&) = delete;
  WQMenuData& operator=(const WQMenuData&) = delete;

  // Null clears the text.
  void SetText(const QString* text);
  QString GetText() const { return m_bHasText ? m_text : QString(); }
  bool HasText() const { return m_bHasText; }

  int nOwnImage = -1;     // index in the record's own image list
  int nSharedImage = -1;  // index in g_menuImageList, -1 none
  int nOwnListMarker = -1;
  UINT nFlags = 0;  // MF_ flags after normalisation
  UINT nID = 0;     // command id
  int nSpare = 0;
  std::unique_ptr<QList<QImage>> pOwnImages;
  int nSpare2 = 0;

 private:
  QString m_text;
  bool m_bHasText = false;
};

// Windows classification of the version code: this system always takes the
// code of current desktop systems (1: an NT version other than 4, 2000 and XP).
int GetWinVersionType();

extern int g_nWinVersionType;
extern QList<QMenu*> g_menuPopupList;
extern QList<QImage> g_menuImageList;
extern QList<UINT> g_menuImageIds;
extern int g_bMenuSelectDisabled;
extern int g_nMenuDrawModeXP;
extern int g_nMenuDrawModeClassic;
extern int g_bMenuImageVariants;
extern int g_bMenuPadAccel;
extern int g_bMenuPadAccel2;
extern int g_bMenuColorBitmapSeen;

bool IsKnownShellVersion();
bool IsClassicTheme();
bool IsXPThemeLook();
bool IsFlatDrawMode();
COLORREF BlendToWhite(COLORREF c, double f);

class WQMenu {
 public:
  WQMenu();
  virtual ~WQMenu();
  WQMenu(const WQMenu&) = delete;
  WQMenu& operator=(const WQMenu&) = delete;

  BOOL CreatePopupMenu();
  // Harmless on an empty menu and when called twice.
  virtual BOOL DestroyMenu();
  QMenu* GetSafeHmenu() const { return m_hMenu; }

  // nIDNewItem 0 makes an owner-drawn separator. nImage -1: the icon
  // registered for the command, if any; 0 or more: a skin image number.
  BOOL AppendMenu(UINT nFlags, UINT nIDNewItem = 0, const QString& text = QString(), int nImage = -1);
  // A pop-up item opening pPopup (kept by this menu's owner or, when made by
  // LoadMenu, by this menu).
  BOOL AppendPopup(UINT nFlags, WQMenu* pPopup, const QString& text);
  // MF_CHECKED / MF_UNCHECKED, by command or MF_BYPOSITION; the previous
  // state, or 0xFFFFFFFF when there is no such item.
  UINT CheckMenuItem(UINT nIDCheckItem, UINT nCheck);
  UINT EnableMenuItem(UINT nIDEnableItem, UINT nEnable);
  int GetMenuItemCount() const { return static_cast<int>(m_items.size()); }
  UINT GetMenuItemID(int pos) const;
  const WQMenuData* GetItemData(int pos) const;

  // Shows the menu at a screen point and waits for the choice. With
  // TPM_RETURNCMD the command is returned; otherwise it is posted to pWnd (a
  // message target) as WM_COMMAND and TRUE returned when one was chosen.
  BOOL TrackPopupMenu(UINT nFlags, int x, int y, QWidget* pWnd);
  // Shows the menu at a screen point and returns at once: no nested loop, so
  // its owner may go while the menu is open. onChosen gets the command of the
  // item picked (nothing when the menu closes without a choice). The menu
  // must outlive its showing (its owner keeps it).
  void PopupMenu(int x, int y, std::function<void(UINT)> onChosen);

  // A menu from a menu template (the bytes of a standard menu resource).
  BOOL LoadMenu(const QByteArray& menuTemplate);
  // A menu template among the program's resources (":/menu/<id>").
  virtual BOOL LoadMenu(UINT nID);

  void MeasureItem(const WQMenuData& item, int* width, int* height) const;
  // item state: ODS_ flags.
  void DrawItem(QPainter& p, const WQMenuData& item, const QRect& rc, UINT itemState) const;
  // Width of a text in the menu's measuring font.
  static int MeasureTextWidth(const QString& text);

  COLORREF m_clrBitmapBack = RGB(192, 192, 192);
  int m_bBitmapBackSet = 0;
  int m_bEmbossDib = 0;
  int m_bIconHandles = 0;
  int m_bLoaded = 0;
  int m_nIconWidth = 16;
  int m_nIconHeight = 15;

 private:
  friend class WQMenuPopup;
  BOOL AppendItem(const QString& text, UINT nFlags, UINT nID, int nImage, WQMenu* pPopup);
  void PadAcceleratorColumn();
  void SyncPopupItems();
  int FindSharedImage(UINT nID) const;
  int AddSharedImage(UINT nID, const QImage& image);
  QAction* ActionAt(int pos) const;
  int PositionOf(UINT nID, UINT flags) const;
  int Px(int v) const;

  QPointer<QMenu> m_hMenu;
  QMetaObject::Connection m_chosen;
  std::vector<std::unique_ptr<WQMenuData>> m_items;
  std::vector<QMenu*> m_popups;
  std::vector<std::unique_ptr<WQMenu>> m_ownedPopups;
};
