// The meeting window's children of the room controls, each behind the
// window's interface of its kind (views/MainWindowChildViews.h): the control
// bar, the status bar and the bulletin dialog. One class per child; the window
// makes each in its creation function.
#pragma once

#include <QPointer>

#include "views/MainWindowChildViews.h"

// Declares the adapters between the meeting window's view interfaces and the concrete room-control
// widgets. Each holds a plain pointer to one widget that it creates and deletes itself, and its
// overrides pass the calls on. The widget types are only forward-declared, so code that includes
// this header doesn't depend on theirs. The control bar adapter also keeps the host, because its
// destructor has to undo what its constructor registered there.
class QWidget;
class XMainFrame;
class CDlgControlBar;
class CDlgStatusBar;
class CDlgHouselamp;
class CDlgVideoPageTab;

namespace kz::roomctl {
struct CRoomCtlHost;
}

namespace kz::app {

// The one adapter here with ties beyond its widget: host callbacks and a page listener that lead
// to the video page tab.
class CControlBarChild : public kz::views::IControlBarWnd {
 public:
  CControlBarChild(QWidget* parent, kz::roomctl::CRoomCtlHost* host);
  // Defined in the .cpp file, where CDlgControlBar is a complete type; a delete with only the
  // forward declaration in view could not run its destructor properly.
  ~CControlBarChild() override;
  QWidget* Widget() override;
  void ReloadTexts() override;
  int AddDocItem(const QString& caption, int viewId) override;
  void OnMeetingMonitor() override;
  void RefreshManageMenu() override;
  void RefreshVideoPageTab() override;
  void RemoveDocItem(int viewId, bool keepActive) override;
  void SetMainMode(BYTE mode) override;
  void SetRoomTitle(const QString& roomName, int roomId) override;
  void ShowBar(int showCmd) override;
  void StartMeetingClock() override;
  void UpdateRightsState() override;
  void PostCommand(UINT commandId) override;
  kz::views::IDocPageTabView* GetDocPageTab() override;
  void LayoutBullBoard() override;
  void SetFullScreenChecked(bool checked) override;
  void SetBulletinText(const QString& text) override;
  void LayoutDocPageTab(int divisor) override;
  bool IsAutoPageTurn() override;
  void SetAutoPageTurn(bool on) override;
  bool IsMediaViewActive() override;

 private:
  // Owned, and set once in the constructor; the methods use it without a null test.
  CDlgControlBar* m_bar;
  // Not owned and may be null. When set, it must outlive this object, since the destructor reads
  // and writes it.
  kz::roomctl::CRoomCtlHost* m_host;
  // The bar's video page tab, made when the meeting's video controls exist.
  QPointer<CDlgVideoPageTab> m_pageTab;
};

// Keeps no state besides the widget pointer, so recording, speaking and push-to-talk state is
// whatever the bar reports.
class CStatusBarChild : public kz::views::IStatusBarWnd {
 public:
  CStatusBarChild(QWidget* parent, kz::roomctl::CRoomCtlHost* host);
  ~CStatusBarChild() override;
  QWidget* Widget() override;
  void ReloadTexts() override;
  void CheckRecordRight() override;
  int IsLocalRecording() override;
  void RefreshLeadState() override;
  void RefreshSpeakButtons(BYTE speakState) override;
  void SetAudioControl(void* audioControl) override;
  void SetLeadButtonState(BYTE leadState) override;
  void SetNoCamera(int noCamera) override;
  void ShowRecordIndicator(int showCmd) override;
  int StartLocalRecord() override;
  void StopLocalRecord() override;
  void StopRecordIfRunning() override;
  void SuspendRecord() override;
  void UpdateInterjectTip() override;
  void UpdateRemoteControlButton() override;
  void UpdateSpeakButton() override;
  int GetPushToTalkTag() const override;
  void SetPushToTalkTag(int tag) override;
  void ResumeRecord() override;
  void EnableAudioButton(int mic, int enable) override;
  void SetNetQuality(int level) override;
  void LayoutPopSPL() override;
  void SetCameraState(bool anyOn) override;
  void ToggleSpeaker() override;

 private:
  // Owned; deleted in the destructor and used without a null test.
  CDlgStatusBar* m_bar;
};

class CHouselampChild : public kz::views::IHouselampWnd {
 public:
  CHouselampChild(QWidget* parent, kz::roomctl::CRoomCtlHost* host);
  ~CHouselampChild() override;
  QWidget* Widget() override;
  void ApplyNotice(const QString& text, bool fromRoom) override;
  bool IsCursorInEdit() override;
  void ShowDialog(int showCmd) override;
  void ReloadTexts() override;

 private:
  // Owned in the same way as the bars of the other two adapters.
  CDlgHouselamp* m_dlg;
};

}  // namespace kz::app
