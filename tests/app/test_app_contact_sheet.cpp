// Renders the meeting window (with stand-ins where the children of other
// areas are not built yet) and the reconnection window into
// contact_sheet_app.png in the build folder, for review of the look.
#include <gtest/gtest.h>

#include <QPainter>

#include "AppFakes.h"
#include "Common/Fonts.h"
#include "app/DlgReconnect.h"
#include "conference/MainFrame.h"

using namespace appfakes;

namespace {

TEST(AppContactSheet, MeetingWindowAndReconnection) {
  XMainFrame frame;
  Log log;
  FakeMedia media(&log);
  FakeTimers timers;
  TestDlg dlg(&frame, &media, &log);
  dlg.SetTimerHost(&timers);
  dlg.Create();
  dlg.show();
  dlg.setGeometry(0, 0, 1280, 800);
  dlg.users->ShowPanel(SW_SHOW);
  dlg.RecalcLayout(true);
  ProcessPosted();

  CDlgReconnect reconnect([] { return -1; }, {}, 0);
  reconnect.Create();
  reconnect.show();
  ProcessPosted();

  // The window as the program makes it, with the children built so far.
  XMainFrame realFrame;
  CKZClientDlg real(&realFrame, &media);
  real.SetTimerHost(&timers);
  real.Create();
  real.show();
  real.setGeometry(0, 0, 1280, 800);
  real.RecalcLayout(true);
  ProcessPosted();

  QImage sheet(1320, 2 * 800 + reconnect.height() + 160, QImage::Format_RGB32);
  sheet.fill(QColor(0xEE, 0xF1, 0xF5));
  QPainter p(&sheet);
  QFont title = g_fontDefault;
  title.setPixelSize(16);
  title.setBold(true);
  p.setFont(title);
  p.setPen(QColor(0x33, 0x33, 0x33));
  p.drawText(20, 26, "Meeting window, 1280 x 800 (children of other areas as labelled stand-ins)");
  dlg.render(&p, QPoint(20, 40), QRegion(), QWidget::DrawChildren);
  p.drawText(20, 40 + 800 + 30, "Meeting window with its children as built so far");
  real.render(&p, QPoint(20, 40 + 800 + 40), QRegion(), QWidget::DrawChildren);
  const int y = 40 + 2 * 800 + 40;
  p.drawText(20, y + 30, "Reconnection window");
  reconnect.render(&p, QPoint(20, y + 40), QRegion(), QWidget::DrawChildren);
  p.end();
  const QString path = QStringLiteral(KZ_BINARY_DIR "/contact_sheet_app.png");
  ASSERT_TRUE(sheet.save(path));
  reconnect.hide();
  frame.SetExit(1);
  dlg.OnClose();
  realFrame.SetExit(1);
  real.OnClose();
}

}  // namespace
