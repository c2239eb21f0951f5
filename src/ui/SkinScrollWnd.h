// Skinned scroll bars for a scroll area (list, tree, text view): the area takes
// two CSkinScrollBar controls as its own bars and a skinned corner square, and
// keeps them in step through its own scrolling. The four free functions skin,
// show, move and unskin a window this way; on a window that is not skinned
// they do nothing.
#pragma once

#include <QAbstractScrollArea>
#include <QObject>
#include <QPointer>

#include "ui/SkinScrollBar.h"

class QAbstractScrollArea;
class QWidget;

constexpr int SKINSCROLL_ID_HORZ = 100;
constexpr int SKINSCROLL_ID_VERT = 101;

class CSkinScrollWnd : public QObject {
  Q_OBJECT

 public:
  CSkinScrollWnd();
  ~CSkinScrollWnd() override;

  // Adopts the window: its bars become skinned ones painted from hBmp (kept
  // by the caller). FALSE when the window has no scroll bars to take over.
  BOOL WrapWindow(QWidget* pWnd, const QImage* hBmp);
  // Gives the window plain bars again and detaches from it.
  void Unwrap();

  QAbstractScrollArea* GetAdopted() const { return m_pAdopted.data(); }
  CSkinScrollBar* GetHorzBar() const { return m_barHorz; }
  CSkinScrollBar* GetVertBar() const { return m_barVert; }
  int GetBarThickness() const { return m_nBarThickness; }
  // 0 no corner, 1 bottom left, 2 bottom right.
  int GetCornerSide() const;

 private:
  void OnBarScroll(CSkinScrollBar* bar, int code, int pos);

  int m_nBarThickness = 16;
  QPointer<QAbstractScrollArea> m_pAdopted;
  QPointer<CSkinScrollBar> m_barHorz;
  QPointer<CSkinScrollBar> m_barVert;
  QPointer<QWidget> m_wndCorner;
  const QImage* m_hSkinBmp = nullptr;
};

// The frame of a window already skinned is returned unchanged.
CSkinScrollWnd* SkinScrollWindow(QWidget* pWnd, const QImage* hBmp);
// The frame of a window, or null.
CSkinScrollWnd* GetSkinScrollWnd(const QWidget* pWnd);
// nCmdShow as for ShowWindow (SW_SHOW, SW_HIDE...).
void ShowSkinScrollWindow(QWidget* pWnd, int nCmdShow);
void MoveSkinScrollWindow(QWidget* pWnd, int x, int y, int cx, int cy);
BOOL UnskinScrollWindow(QWidget* pWnd);
