// What the settings window and the device windows ask of the meeting window,
// the conference controller and the other windows. The application binds the
// hooks (BindFrame for the controller's part, the meeting window the rest);
// tests record them. A hook left empty means that part is not there: the
// command does nothing, as when the window it would reach does not exist.
#pragma once

#include <QString>
#include <functional>
#include <utility>
#include <vector>

#include "platform/core/WinTypes.h"

class QWidget;
class XMainFrame;
class XMediaManager;

namespace kz::views {
class IVideoTileView;
}

namespace kz::settings {

struct CSettingsHost {
  // Conference controller.
  std::function<bool()> hasConference;
  std::function<WORD()> myUserId;
  std::function<bool()> isLeader;
  std::function<void(WORD toUser, WORD code, const void* data, WORD length)> transmit;
  // The media device manager (null outside a meeting or in tests without one).
  std::function<XMediaManager*()> media;
  // 1 while my media file is being shared.
  std::function<int()> mediaShareState;
  // Documents: follow the presenter, and the document mode (1 operate myself, 0 follow).
  std::function<void(bool follow, bool presenter)> setFollowLead;
  std::function<void(int mode)> setDocLeadMode;

  // Meeting window and its children.
  std::function<QWidget*()> mainWindow;
  std::function<void(WORD mediaId)> showDeviceDlg;
  std::function<bool()> isDeviceDlgVisible;
  std::function<void()> hideDeviceDlg;
  std::function<void()> showDeviceTest;
  std::function<void()> reloadAllTexts;
  std::function<void()> changePassword;
  std::function<void()> showSystemMessages;
  std::function<void(int show)> showNames;
  std::function<void(COLORREF colour)> setNameColor;
  std::function<void(int mode)> setScreenDisplayMode;
  std::function<void(bool anyOn)> setCameraState;
  // The status bar's speaker button (unmutes the speaker).
  std::function<void()> unmuteSpeaker;

  // Camera preview of the device test: my participant is in the tree; open or
  // close one of my media ids in the preview tile (beside the same camera in
  // the layout: the preview has a renderer of its own).
  std::function<bool(WORD userId)> hasTreeItem;
  std::function<void(WORD mediaId, bool open, kz::views::IVideoTileView* tile)> previewVideo;
  std::function<void(WORD mediaId)> closeTestVideoOf;
  // My cameras as (the manager's camera index, name) and their switches; when
  // empty, the media device manager's camera map and calls are used.
  std::function<std::vector<std::pair<int, QString>>()> cameras;
  std::function<void(int camera, int on)> enableVideo;
  std::function<void()> sendDeviceState;
  // The preview tile (a video tile of the preview kind), made by the meeting
  // window's video code; null leaves the picture in its place.
  std::function<kz::views::IVideoTileView*(QWidget* parent)> makePreviewTile;

  // The answers of the two hooks asked most, null and 0 while they are empty.
  XMediaManager* Media() const { return media ? media() : nullptr; }
  WORD MyUserId() const { return myUserId ? myUserId() : 0; }
};

// Binds the controller's part of the hooks to a conference controller.
void BindFrame(CSettingsHost& host, XMainFrame* frame);

// The program's message box (title text 1 unless given), modal, top-most;
// tests replace it.
void SettingsMessageBox(const QString& text, const QString& title = QString());
void SetSettingsMessageBoxHook(std::function<void(const QString& title, const QString& text)> hook);

}  // namespace kz::settings
