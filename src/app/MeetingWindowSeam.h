// The meeting-entry controller's way to the per-meeting window: makes a
// CKZClientDlg on the chosen screen, wired to the conference controller, and
// deletes it once its close sequence has run.
#pragma once

#include <QPointer>

#include "app/KZClientDlg.h"
#include "views/EntryViews.h"

class CKZClientDlg;
class XMainFrame;

namespace kz::app {

class IMeetingMedia;

class CMeetingWindowSeam : public kz::views::IMeetingWindowSeam {
 public:
  CMeetingWindowSeam(XMainFrame* frame, IMeetingMedia* media) : m_pFrame(frame), m_pMedia(media) {}
  ~CMeetingWindowSeam() override;

  bool OpenMeetingWindow(QScreen* screen, std::function<void()> onClosed) override;
  bool HasMeetingWindow() const override { return !m_window.isNull(); }
  void DestroyMeetingWindow() override;
  CKZClientDlg* Window() const { return m_window.data(); }

 private:
  XMainFrame* m_pFrame;
  IMeetingMedia* m_pMedia;
  QPointer<CKZClientDlg> m_window;
};

}  // namespace kz::app
