// The small windows painted over a video tile: the participant's name as bare
// text at the top left, and the status icon (the polling mark of a layout
// tile, or the close mark of the floating video window). Both are child
// widgets of the tile, so they move and stack with it and never become
// windows of their own; outside their text or image the video shows through.
// The tile decides when they are shown, hidden and moved; they only paint.
#pragma once

#include <QFont>
#include <QImage>
#include <QWidget>
#include <functional>

#include "platform/core/WinTypes.h"

class CDlgVideo;

class CDlgUserName : public QWidget {
  Q_OBJECT
 public:
  explicit CDlgUserName(QWidget* parent = nullptr);

  void SetOwner(CDlgVideo* tile) { m_pOwner = tile; }
  CDlgVideo* GetOwner() const { return m_pOwner; }
  // Stores the text; the label is painted again only by Paint or a colour change.
  void SetUserName(const QString& text) { m_strText = text; }
  QString GetUserName() const { return m_strText; }
  void SetColor(COLORREF color);
  COLORREF GetColor() const { return RGB(m_red, m_green, m_blue); }
  void Paint() { update(); }
  // Times the text was drawn (an empty label draws nothing; an unchanged one
  // paints the text it drew last).
  int GetTextPaints() const { return m_nTextPaints; }
  // Size of the label at scale s.
  static QSize LabelSize(double s);

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  int m_red = 0;
  int m_green = 0;
  int m_blue = 0;
  QString m_strText;
  CDlgVideo* m_pOwner = nullptr;
  QFont m_font;
  int m_nTextPaints = 0;
  // The text as last drawn, and what it was drawn with.
  QImage m_text;
  QString m_textDrawn;
  QColor m_textColor;
};

class CDlgVideoStatus : public QWidget {
  Q_OBJECT
 public:
  // polling 1: the polling mark of a layout tile; 0: the close mark of the floating tile.
  explicit CDlgVideoStatus(int polling, QWidget* parent = nullptr);

  void SetPollingMode(int mode);
  int IsPollingMode() const { return m_bPolling; }
  // After a language change: the polling mark of the current language.
  void RefreshImage();
  // Paints image at percent (outside 0..100: 100) of 254/255 opacity; 0 when
  // there is no image to paint.
  int PaintImage(const QImage* image, bool full, int percent);
  int GetAlpha() const { return m_nAlpha; }
  const QImage* CurrentImage() const { return m_pShown; }
  // The close mark was clicked: the floating tile closes its video.
  void SetOnClose(std::function<void()> onClose) { m_onClose = std::move(onClose); }
  // The picture of the mode for the interface language (null when missing).
  const QImage* ImageForLanguage() const;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;

 private:
  int m_bPolling;
  const QImage* m_pShown = nullptr;  // belongs to the image cache
  int m_nAlpha = 254;
  std::function<void()> m_onClose;
};
