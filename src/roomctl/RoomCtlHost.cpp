/*
 * Connects the room controls to the meeting window by storing small lambdas in the host, so state
 * is asked for at each call and not copied. Hooks that BindFrame does not assign keep what they
 * held, and Ask gives a fallback for an empty one. Text passes between the controller's GBK and
 * QString here, in both directions.
 */
#include "roomctl/RoomCtlHost.h"

#include <algorithm>

#include "Common/AppInfo.h"
#include "Common/StringConvert.h"
#include "conference/ConfManager.h"
#include "conference/MainFrame.h"
#include "conference/PeerCommands.h"

namespace kz::roomctl {

// The lambdas hold the bare frame pointer, so the frame must outlive calls made through host.
// Hooks that need the controller fetch and test it anew at each call; while it is null they answer
// false, 0 or an empty string, or do nothing.
void BindFrame(CRoomCtlHost& host, XMainFrame* frame) {
  if (frame == nullptr) return;
  host.isAdmin = [frame] { return frame->IsAdmin(); };
  host.isLeader = [frame] { return frame->IsLeader(); };
  host.isRecordAllowed = [frame] { return frame->IsRecordAllowed(); };
  host.recordState = [frame] { return frame->GetRecordState(); };
  host.isConfLocked = [frame] { return frame->IsConfLocked() != 0; };
  host.remoteControlState = [frame] { return static_cast<int>(frame->GetReControlStatus()); };
  host.screenStatus = [frame] { return static_cast<int>(frame->GetScreenStatus()); };
  host.closeTestVideo = [frame] { frame->CloseTestVideo(); };
  host.stopVideoPaging = [frame] { frame->StopVideoPaging(); };
  host.isH323Enabled = [frame] { return frame->GetConfManager() && frame->GetConfManager()->IsH323Enabled(); };
  host.isInterjectAllowed = [frame] {
    return frame->GetConfManager() && frame->GetConfManager()->IsInterjectAllowed();
  };
  host.roomName = [frame] {
    if (frame->GetConfManager() == nullptr || frame->GetConfManager()->GetRoomName() == nullptr) return QString();
    CStringConvert conv;
    return conv.GBKToCString(frame->GetConfManager()->GetRoomName());
  };
  host.mySpeakState = [frame] { return frame->GetConfManager() ? frame->GetConfManager()->GetMySpeakState() : BYTE(0); };
  host.myLeadState = [frame] { return frame->GetConfManager() ? frame->GetConfManager()->GetMyLeadState() : BYTE(0); };
  host.applySpeak = [frame] {
    if (frame->GetConfManager()) frame->GetConfManager()->ApplySpeak();
  };
  host.applyLead = [frame] {
    if (frame->GetConfManager()) frame->GetConfManager()->ApplyLead();
  };
  host.avServerAddress = [frame] {
    // Zeroed first and closed with a 0 in the last byte after the call, so the result has at most
    // 16 characters.
    char address[17] = {};
    frame->GetAVServerIP(address);
    address[16] = 0;
    return std::string(address);
  };
  host.suspendVideoRecv = [frame](bool pause) { frame->SuspendVideoRecv(pause ? 1 : 0, 1); };
  host.giveUpAdmin = [frame] {
    if (frame->GetConfManager() && frame->IsAdmin()) frame->GetConfManager()->GiveUpAdmin();
  };
  host.sendMeetingSound = [frame](const BYTE* data, WORD length) {
    // Only an administrator tells the room to play a sound; the receivers
    // check the sender's role as well.
    if (frame->GetConfManager() == nullptr || !frame->IsAdmin()) return;
    frame->GetConfManager()->Transmit(0, SUBCOMMAND_MEETINGSOUND, data, length);
  };
  host.meetingSoundsAllowed = [frame] {
    const XConfManager* conf = frame->GetConfManager();
    // Without a room configuration the answer is no.
    return conf != nullptr && conf->GetRoomConfig() != nullptr && (conf->GetRoomConfig()->reserved24 & 0x20) != 0;
  };
  host.setBulletin = [frame](const QString& text) {
    // Only an administrator writes the room's bulletin.
    if (frame->GetConfManager() == nullptr || !frame->IsAdmin()) return;
    CStringConvert conv;
    // The last argument is 1 to publish and 0 to cancel, the latter with an empty text.
    frame->GetConfManager()->SetBulletin(text.isEmpty() ? "" : conv.CStringToGBK(text), text.isEmpty() ? 0 : 1);
  };
}

QString ReadRoomBulletin(XMainFrame* frame) {
  if (frame == nullptr || frame->GetConfManager() == nullptr) return QString();
  char text[ROOM_BULLETIN_MAX + 1] = {};
  // The size passed includes the extra byte for the terminator; a returned length above
  // ROOM_BULLETIN_MAX is cut to it before the conversion.
  const int n = frame->GetConfManager()->GetBulletin(text, sizeof(text));
  if (n <= 0) return QString();
  CStringConvert conv;
  return conv.GBKToCString(text, static_cast<size_t>(std::min<int>(n, ROOM_BULLETIN_MAX)));
}

}  // namespace kz::roomctl
