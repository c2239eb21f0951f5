// Small skinned tooltip made of three frameless top-most windows side by
// side: a left cap, a middle piece as wide as the text, and a right cap.
#pragma once

#include <QImage>
#include <QString>
#include <QWidget>
#include <memory>

class CXETipWndBase : public QWidget {
  Q_OBJECT
 public:
  CXETipWndBase();
  // Takes the skin bitmap; its size is the window's first size.
  bool CreatePiece(QImage bitmap);
  bool HasBitmap() const { return !m_pBitmap.isNull(); }

 protected:
  void paintEvent(QPaintEvent*) override;

  QImage m_pBitmap;
};

class CXETipMidWnd : public CXETipWndBase {
  Q_OBJECT
 public:
  void SetText(const QString& text);
  const QString& Text() const { return m_strText; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString m_strText;
};

class CXETip {
 public:
  CXETip() = default;
  virtual ~CXETip();
  CXETip(const CXETip&) = delete;
  CXETip& operator=(const CXETip&) = delete;

  // Skin bitmaps of the pieces.
  static constexpr int IDB_TIP_LEFT = 98;
  static constexpr int IDB_TIP_MID = 100;
  static constexpr int IDB_TIP_RIGHT = 102;

  // Creates the three windows; false when the left or right one fails, else
  // whether the middle one was made.
  bool Create();
  // Shows the text at a screen position; nothing for an empty text.
  void Show(int x, int y, const QString& text);
  // Shrinks the windows to nothing at (0, 0) and empties the text.
  void Hide();
  bool IsVisible() const;

  // The pieces, for owners and tests.
  QWidget* LeftWnd() const { return m_wndLeft.get(); }
  CXETipMidWnd* MidWnd() const { return m_wndMid.get(); }
  QWidget* RightWnd() const { return m_wndRight.get(); }

 private:
  std::unique_ptr<CXETipWndBase> m_wndLeft;
  std::unique_ptr<CXETipMidWnd> m_wndMid;
  std::unique_ptr<CXETipWndBase> m_wndRight;
};
