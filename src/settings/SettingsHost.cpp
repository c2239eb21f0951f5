/*
 * Connects the settings windows to the conference controller and shows their messages. BindFrame
 * fills the controller's hooks with lambdas that ask the frame afresh on each call, so a
 * conference or media manager that comes or goes later is noticed. SettingsMessageBox hands its
 * text to the replacement hook when one is set, otherwise to a pop-up.
 */
#include "settings/SettingsHost.h"

#include <QApplication>

#include "Common/ConfigManger.h"
#include "Common/LangText.h"
#include "components/media/MediaControl.h"
#include "conference/ConfDefs.h"
#include "conference/ConfManager.h"
#include "conference/MainFrame.h"
#include "media/MediaManager.h"
#include "ui/DlgPopMsg.h"
#include "views/DocumentViews.h"
#include "views/VideoViews.h"

namespace kz::settings {

// The lambdas keep the bare frame pointer, so the frame must outlive the use of these hooks. A
// null frame leaves host as it was.
void BindFrame(CSettingsHost& host, XMainFrame* frame) {
  if (frame == nullptr) return;
  host.hasConference = [frame] { return frame->GetConfManager() != nullptr; };
  host.myUserId = [frame] { return frame->GetMyUserID(); };
  host.isLeader = [frame] { return frame->IsLeader(); };
  host.transmit = [frame](WORD to, WORD code, const void* data, WORD length) {
    if (frame->GetConfManager() != nullptr) frame->GetConfManager()->Transmit(to, code, data, length);
  };
  host.media = [frame] { return dynamic_cast<XMediaManager*>(frame->GetMediaManager()); };
  host.mediaShareState = [frame] { return static_cast<int>(frame->GetMediaShareState()); };
  host.setFollowLead = [frame](bool follow, bool presenter) {
    if (frame->GetDocManager() != nullptr) frame->GetDocManager()->SetFollowLead(follow, presenter);
  };
  host.setDocLeadMode = [frame](int mode) { frame->SetDocLeadMode(mode == 1, true); };
  host.previewVideo = [frame](WORD mediaId, bool open, kz::views::IVideoTileView* tile) {
    kz::views::IMediaManagerService* manager = frame->GetMediaManager();
    // With no manager, media id 0 or no media object, the call does nothing, for closing as well
    // as for opening.
    IMediaControl* media = manager != nullptr && mediaId != 0 ? manager->GetMediaObject(mediaId) : nullptr;
    if (tile == nullptr || media == nullptr) return;
    if (open) {
      tile->SetMediaID(mediaId);
      tile->SetRender(media->PreviewVideo(tile->GetSafeHwnd(), WM_VIDEO_FIRSTFRAME));
      return;
    }
    // The tile drops its renderer and id first, so it no longer refers to the preview when the
    // media object is told to end it.
    tile->SetRender(nullptr);
    tile->SetMediaID(0);
    media->PreviewVideo(0, 0);
  };
  host.closeTestVideoOf = [frame](WORD mediaId) { frame->CloseTestVideoOf(mediaId); };
}

namespace {
std::function<void(const QString&, const QString&)>& BoxHook() {
  static std::function<void(const QString&, const QString&)> hook;
  return hook;
}
}  // namespace

void SettingsMessageBox(const QString& text, const QString& title) {
  const QString t = title.isEmpty() ? GetLangText(1) : title;
  if (BoxHook()) {
    // The hook takes the title first, the reverse of this function's own parameters.
    BoxHook()(t, text);
    return;
  }
  // Shown without a nested loop; it deletes itself when closed.
  auto* box = new CDlgPopMsg(t, text, 0, 0, nullptr, true);
  box->setAttribute(Qt::WA_DeleteOnClose, true);
  box->Create();
  box->ShowWindow(SW_SHOW);
}

void SetSettingsMessageBoxHook(std::function<void(const QString&, const QString&)> hook) {
  BoxHook() = std::move(hook);
}

}  // namespace kz::settings
