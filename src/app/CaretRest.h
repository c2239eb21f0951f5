// The text caret blinks for a while after the user's last key or click and
// then stays lit, as desktop toolkits do: a blinking caret wakes the GUI
// thread twice a second, also in a window left alone for hours (on a
// display without a window manager the window stays active).
#pragma once

#include <QObject>
#include <QTimer>

namespace kz::app {

class CCaretRest : public QObject {
 public:
  // How long the caret blinks after the last input.
  static constexpr int kBlinkMs = 10000;

  // Watches the application's input; the caret blinks at the start.
  explicit CCaretRest(QObject* parent = nullptr);
  ~CCaretRest() override;
  CCaretRest(const CCaretRest&) = delete;
  CCaretRest& operator=(const CCaretRest&) = delete;

  // The caret stops blinking now (what the quiet period's end does).
  void Rest();
  bool Resting() const { return m_resting; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Wake();

  QTimer m_quiet;
  int m_flashMs = 0;  // the platform's own period
  bool m_resting = false;
};

}  // namespace kz::app
