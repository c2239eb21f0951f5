// What the conference core uses of the chat panel, the voice-group dialog, the
// media-file player and the desktop-sharing windows.
#pragma once

#include <QRect>
#include <QString>
#include <functional>

#include "platform/core/WinTypes.h"

namespace kz::views {

class IPopClapView;

// Chat panel (CDlgChat).
class IChatView {
 public:
  virtual ~IChatView() = default;
  virtual void AddSystemMsg(const QString& text) = 0;
  virtual void OnRecvChatMsg(WORD recipient, WORD sender, const char* payload, WORD length) = 0;
  virtual void UpdateChatTargets(BYTE chatRights) = 0;
  // The meeting-sounds pop-up belonging to the chat panel; null before it exists.
  virtual IPopClapView* GetPopClap() = 0;
  // A one-line notice in the chat (a meeting sound was started).
  virtual void AddNoticeMsg(const QString& text) = 0;
};

// Media-file player (CDlgMediaPlay).
class IMediaPlayView {
 public:
  virtual ~IMediaPlayView() = default;
  virtual void DetachRender() = 0;
  virtual void StopMediaPlay() = 0;
  virtual void StopMediaRecv() = 0;
  // The language changed: the bar, its quality list and the tips.
  virtual void ReloadTexts() = 0;
};

// Playback-quality pop-up of the media player bar (smooth, SD, HD). The bar
// owns it and shows it above its quality button.
class IMediaQualityPop {
 public:
  virtual ~IMediaQualityPop() = default;
  // 0 smooth, 1 SD, 2 HD gets the check mark; anything else changes nothing.
  virtual void SetQuality(int level) = 0;
  // Receives each level chosen.
  virtual void SetMediaControl(std::function<void(int level)> onChoice) = 0;
  // buttonScreenRect: the quality button in screen coordinates.
  virtual void ShowAbove(const QRect& buttonScreenRect) = 0;
  virtual void HidePop() = 0;
  virtual bool IsPopVisible() const = 0;
  virtual void ReloadTexts() = 0;
};

// Voice-group dialog (CDlgMgrChatGroup).
class IChatGroupView {
 public:
  virtual ~IChatGroupView() = default;
  virtual void Refresh() = 0;
};

// Remote-screen viewer (CDlgScreenPlay).
class IScreenPlayView {
 public:
  virtual ~IScreenPlayView() = default;
  virtual void SetControlEnabled(int enabled) = 0;
  virtual int GetWindowTag() const = 0;
  virtual HWND32 GetSafeHwnd() const = 0;
  // 0 fit, 1 one to one with scroll bars, other values stretch.
  virtual void SetDisplayMode(int mode) = 0;
  // The main window switched between the full and the reduced view.
  virtual void HandleFullDlg(BOOL full) = 0;
  // The language changed: the notice and its button.
  virtual void ReloadTexts() = 0;
};

// Desktop-share settings window (CDlgScreenShareSet).
class IScreenShareSetView {
 public:
  virtual ~IScreenShareSetView() = default;
  virtual void EnableShareModes(bool desktop, bool program) = 0;
  virtual bool IsOwnWindowShared() const = 0;
  virtual bool IsVisible() const = 0;
  virtual void Hide() = 0;
};

}  // namespace kz::views
