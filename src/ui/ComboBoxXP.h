// Flat combo box: a one-pixel frame in the owner's line colour and a drop
// button that turns hot under the mouse and pressed while the list is open.
// In list-only mode it is a pure selection list: only Up, Down, Enter and Esc
// reach it from the keyboard. While its list is closed the wheel does nothing.
#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <vector>

#include "platform/core/WinTypes.h"

// Hue, lightness and saturation packed as hue | lightness << 8 | saturation
// << 16, each 0..255.
DWORD ColorToHls(COLORREF clr);
COLORREF HlsToColor(DWORD hls);
BYTE HueToRgb(double m1, double m2, double h);
// Lightens (nLum > 0) or darkens the lightness and saturation by percentages
// in -100..100; the hue stays.
COLORREF AdjustColorHls(COLORREF clr, int nLum, int nSat);

// Enter and leave tracking of a window and its parts (the combo and its edit
// part), so that moving between them keeps one hot state.
class CMouseTracker {
 public:
  void Bind(QWidget* bound, bool repaint) {
    m_bound = bound;
    m_bRepaint = repaint;
  }
  // hTrack null means the bound window. True when the mouse has just come in.
  bool OnMouseEnter(const QWidget* hTrack = nullptr);
  // True when hCur is the tracked window: the mouse has left.
  bool OnMouseLeave(const QWidget* hCur = nullptr);
  bool IsInside() const { return m_bInside; }

 private:
  void Apply();
  QWidget* m_bound = nullptr;
  const QWidget* m_tracked = nullptr;
  bool m_bRepaint = false;
  bool m_bInside = false;
};

// Look of the drop button for its state.
struct DrawButtonLook {
  COLORREF pen = 0;
  COLORREF fill = 0;
  COLORREF arrow = 0;
  bool operator==(const DrawButtonLook&) const = default;
};

// Drawing flags of the drop button.
constexpr WORD DBF_DOWNARROW = 0x802 | 0x200;
constexpr WORD DBF_DISABLED = 0x100;
constexpr WORD DBF_HOT = 0x4000;
constexpr WORD DBF_PRESSED = 0x5000;

class CDrawButton {
 public:
  virtual ~CDrawButton() = default;
  static DrawButtonLook LookFor(WORD flags);
  // Horizontal lines of the down arrow: line i spans [x0, x1] at y.
  struct ArrowLine {
    int x0, x1, y;
    bool operator==(const ArrowLine&) const = default;
  };
  static std::vector<ArrowLine> ArrowLines(const QRect& rc, double scale);
  virtual void Draw(class QPainter& p, WORD flags = 0);

  WORD m_wFlags = DBF_DOWNARROW;
  QRect m_rect;
};

class CComboEditXP : public QLineEdit {
 public:
  explicit CComboEditXP(QWidget* parent = nullptr) : QLineEdit(parent) {}
  CMouseTracker* m_pTracker = nullptr;

 protected:
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;
};

// Keys a list-only combo lets through.
bool ComboListOnlyAllowsKey(int qtKey);

class CComboBoxXP : public QComboBox {
 public:
  explicit CComboBoxXP(QWidget* parent = nullptr, bool editable = false);
  ~CComboBoxXP() override;

  CComboBoxXP* SetBorderColor(COLORREF clr);
  void SetListOnly(bool bSetColour, COLORREF clr);
  bool IsListOnly() const { return m_bListOnly; }
  // 1 (the default): the wheel does nothing while the list is closed.
  void SetWheelGuard(BYTE bGuard) { m_bNoWheelClosed = bGuard; }
  bool IsDropped() const { return m_bDropped; }
  bool IsHot() const { return m_tracker.IsInside(); }
  WORD ButtonFlags() const;
  QRect ButtonRect() const;

  void showPopup() override;
  void hidePopup() override;

 protected:
  // The dropped list takes the keyboard itself; list-only mode holds there too.
  bool eventFilter(QObject* watched, QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void moveEvent(QMoveEvent* e) override;

 private:
  void ClearEditSelection();

  COLORREF m_clrBorder = 0;
  CComboEditXP* m_edit = nullptr;
  CMouseTracker m_tracker;
  CDrawButton m_button;
  bool m_bListOnly = false;
  COLORREF m_clrListBack = RGB(255, 255, 255);
  BYTE m_bNoWheelClosed = 1;
  bool m_bDropped = false;
};
