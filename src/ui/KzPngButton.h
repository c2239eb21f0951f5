// The program's standard skinned button: draws one of seven state images
// (skin images or images the caller keeps; never freed here), an optional
// solid background and optionally its caption in a per-state colour and font.
// It tracks hover itself, can show a three-part tip while hovered and can tell
// its parent that the mouse rests on it.
#pragma once

#include <QAbstractButton>
#include <QFont>
#include <QImage>
#include <QRect>
#include <QTimer>
#include <array>
#include <memory>

#include "platform/core/WinTypes.h"

class CXETip;

constexpr COLORREF KZ_CLR_NONE = 0xFFFFFFFF;  // -1: no colour

class CKzPngButton : public QAbstractButton {
  Q_OBJECT
 public:
  explicit CKzPngButton(QWidget* parent = nullptr, int nID = 0);
  ~CKzPngButton() override;

  // Skin image ids (large variants above scale 1.1); 0 keeps the current
  // image. Disabled comes fourth. Each picture is decoded when the button
  // first shows it: most hover and pressed pictures are never needed.
  CKzPngButton* LoadImages(UINT normal, UINT pressed = 0, UINT hover = 0, UINT disabled = 0, UINT checked = 0,
                           UINT checkedPressed = 0, UINT checkedHover = 0);
  // Images the caller keeps, null included.
  CKzPngButton* SetImages(const QImage* normal, const QImage* pressed, const QImage* hover,
                          const QImage* disabled, const QImage* checked, const QImage* checkedPressed,
                          const QImage* checkedHover);

  void SetText(const QString& text);
  bool Enable(BOOL bEnable);
  CKzPngButton* SetDrawText(int bDrawText);
  void SetTextStyle(int bDrawText, BYTE bCenter);
  CKzPngButton* SetTextColors(COLORREF normal, COLORREF hover, COLORREF pressed, COLORREF disabled);
  void SetFonts(const QFont& normal, const QFont& hover, const QFont& pressed, const QFont& disabled);
  void SetBtnFont(const QFont& font);
  void SetTextRect(const QRect& rc);
  void SetTextOffset(int x, int y);
  void SetImageRect(const QRect& rc);
  CKzPngButton* SetBkColor(COLORREF clr);
  CKzPngButton* SetWhiteBack(BYTE bWhite);
  CKzPngButton* SetFillBack(BYTE bFill) { return SetWhiteBack(bFill); }
  void SetChecked(int bChecked);
  int GetChecked() const { return m_bChecked; }
  CKzPngButton* SetTipText(const QString& text, BYTE flag = 0);
  CKzPngButton* SetHoverNotify(int bNotify);

  // Places the visible button at (x, y, w, h); except for a few ids the window
  // grows by 5 x scale on each side and the painting insets itself by as much.
  virtual void MoveWindow(int x, int y, int w, int h, BOOL bRepaint = TRUE);
  virtual void MoveWindow(const QRect& rc);
  void Refresh();

  int IsHover() const { return m_bHover; }
  bool IsInflated() const { return m_bInflated != 0; }
  CXETip* Tip() const { return m_tip.get(); }

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  virtual void DrawCaption(QPainter& p, COLORREF clr);

  // The image members in the order of the states' slots.
  std::array<const QImage**, 7> ImageSlots();
  // The image of a state, decoding it from the skin first if it waits.
  const QImage* Image(int slot);

  const QImage* m_pImgNormal = nullptr;
  const QImage* m_pImgPressed = nullptr;
  const QImage* m_pImgHover = nullptr;
  const QImage* m_pImgChecked = nullptr;
  const QImage* m_pImgCheckedPressed = nullptr;
  const QImage* m_pImgCheckedHover = nullptr;
  const QImage* m_pImgDisabled = nullptr;
  // Skin ids not decoded yet, by state (the order of the images above:
  // normal, pressed, hover, checked, checked pressed, checked hover,
  // disabled); 0 where nothing waits.
  UINT m_waitingIds[7] = {};
  int m_bChecked = 0;
  int m_bDrawText = 0;
  COLORREF m_clrTextNormal;
  COLORREF m_clrTextHover;
  COLORREF m_clrTextPressed;
  COLORREF m_clrTextDisabled;
  COLORREF m_clrBk = KZ_CLR_NONE;
  const QFont* m_pCurFont = nullptr;
  QFont m_fontNormal, m_fontHover, m_fontPressed, m_fontDisabled;
  int m_bDefaultFont = 1;
  QRect m_rcText;
  QRect m_rcTextFixed;
  int m_bAutoTextRect = 1;
  QRect m_rcImage;
  int m_bAutoImageRect = 1;
  BYTE m_bTextCenter = 1;
  int m_nTextOffsetX = 0;
  int m_nTextOffsetY = 0;
  std::unique_ptr<CXETip> m_tip;
  int m_bTipOn = 0;
  // A click ends the tip until the mouse leaves: what it was about may be
  // gone (a full-screen switch moves everything under the mouse).
  bool m_bTipDismissed = false;
  QString m_strTip;
  int m_bHover = 0;
  int m_bHoverNotify = 0;
  int m_bInflated = 0;
  BYTE m_bWhiteBack = 0;

 private:
  QTimer m_hoverTimer;  // the system's hover time after entering
  void OnMouseHover();
};
