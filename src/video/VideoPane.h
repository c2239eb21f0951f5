// The video rectangle of a tile as an X11 window of its own, drawn by the
// renderer's converting thread through shared memory: a picture then costs
// the GUI thread nothing (no paint, no flush, no round trip of the toolkit's
// backing store per picture). Used for the local camera's pictures, which
// the renderer converts on its own thread, and for remote ones, converted on
// their decoding threads; everything is painted by the tile while the pane
// is hidden.
//
// Being a window, the pane lies over whatever the toolkit paints into the
// tile's area: the name label, the polling mark, the speaking tag, a panel
// or bar of the main window. Those are rendered by the GUI thread into small
// images whenever one of them paints, shows, hides or moves, and drawn over
// each picture. The pane takes no input: the pointer reaches what lies under
// it, as if it were not there.
#pragma once

#include <QImage>
#include <QPoint>
#include <QSet>
#include <QWidget>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/core/WinTypes.h"

class QPainter;

// The highlight frame along the inside of a video rectangle: the tile paints
// it, and the pane draws it over its pictures alike.
void PaintVideoHighlight(QPainter& p, const QRect& video);

class CVideoPane : public QWidget {
  Q_OBJECT
 public:
  // Whether pictures can be drawn this way here (the X11 platform).
  static bool Supported();

  // tile: the pane's parent, whose handle gets showMsg posted (from any
  // thread) when the pane should be shown or hidden; repaint asks the
  // renderer for its latest picture again.
  // paintOver draws what the tile itself paints over its video (tile coordinates).
  CVideoPane(QWidget* tile, HWND32 tileHandle, UINT showMsg, std::function<void()> repaint,
             std::function<void(QPainter&)> paintOver);
  ~CVideoPane() override;

  // GUI thread: whether the tile shows a running video, and where (tile coordinates).
  void SetEligible(bool eligible, const QRect& area);
  // GUI thread, on showMsg.
  void OnShowMessage();
  // Shown: the renderer draws the tile's video.
  bool IsShown() const { return isVisibleTo(parentWidget()); }

  QPaintEngine* paintEngine() const override { return nullptr; }

  // A part of what lies over the video, drawn over each picture.
  struct Piece {
    QPoint at;  // pane coordinates
    QImage image;
  };

 protected:
  void paintEvent(QPaintEvent* e) override;
  bool event(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  struct Target;
  // The pane's X11 window, made input-transparent, for the renderer.
  void TakeWindow();
  // The pane's window where the pane is in the tile.
  void PlaceWindow();
  void ShowPane();
  void HidePane();
  void ScheduleOverlays();
  void RebuildOverlays();
  // Whether w is painted over the pane's area by the toolkit.
  bool Covers(QWidget* w) const;

  QWidget* m_tile;
  HWND32 m_tileHandle;
  std::function<void()> m_repaint;
  std::function<void(QPainter&)> m_paintOver;
  std::shared_ptr<Target> m_target;
  // Where the tile wants the pane (tile coordinates), and where its window
  // was last asked to be (its native parent's).
  QRect m_area;
  QRect m_placed;
  // The widgets over the pane at the last drawing (only compared).
  QSet<const QWidget*> m_covering;
  bool m_filtering = false;
  bool m_rebuildQueued = false;
  bool m_rebuilding = false;
};
