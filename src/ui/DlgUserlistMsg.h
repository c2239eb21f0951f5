// Transient notice: a short text shown for two seconds in a small
// semi-transparent box, without taking the focus and without buttons.
#pragma once

#include <QFont>
#include <QImage>

#include "platform/widgets/DialogBase.h"

constexpr UINT TIMER_USERLISTMSG_HIDE = 1;

class CDlgUserlistMsg : public kz::CDialogBase {
  Q_OBJECT
 public:
  CDlgUserlistMsg();
  ~CDlgUserlistMsg() override;

  // Stands for the default colour (opaque white).
  static constexpr COLORREF DEFAULT_TEXT_COLOR = 0x123456;

  void SetText(const QString& text) { m_strText = text; }
  const QString& GetText() const { return m_strText; }
  void SetBackground(int nImageId) { m_nBkImageId = nImageId; }
  void SetTextColor(COLORREF clr) { m_clrText = clr; }
  // Draws the text into the window's current rectangle and shows it; with
  // bHideLater (the main window always passes 1) the two-second hide timer
  // (re)starts.
  void ShowMsg(int bHideLater = 1);
  // What the main window does to show a notice: size the box to the text
  // plus margins, centre it on owner, show it without activating it.
  void ShowCenteredOn(QWidget* owner);
  // Size of the box for a text of the given size.
  static QSize NoticeSize(QSize textSize, double scale);

  const QImage& Surface() const { return m_memImage; }
  int ConstantAlpha() const { return m_blendAlpha; }
  void OnTimer(UINT id) override;

  WORD m_nAlpha = 200;

 protected:
  BOOL OnInitDialog() override;
  void resizeEvent(QResizeEvent* e) override;
  void paintEvent(QPaintEvent*) override;

 private:
  int m_blendAlpha = 255;
  const QImage* m_pBkImage = nullptr;  // belongs to the image cache
  QImage m_memImage;                   // the last picture; null when hidden
  QString m_strText;
  int m_nBkImageId = 0;
  QFont m_font;
  COLORREF m_clrText = DEFAULT_TEXT_COLOR;
};
