/*
 * Holds what a receiver demands of each peer command, the sender's right and the payload length
 * bounds, and finds that rule by command code. The lookup judges nothing itself: whoever calls it
 * has to compare the sender and the length with the rule it gets.
 */
#include "conference/PeerCommands.h"

#include "conference/SyncLayout.h"

namespace kz::conf {

namespace {

// Equal bounds pin a payload to one size, as the 2 bytes that OnVoiceGroupUpdate insists on; a
// record size as minimum with 0xFFFF as maximum lets longer payloads through.
constexpr PeerCommandRule kRules[] = {
    {SUBCOMMAND_CHAT, PeerRight::Anyone, {4, 0xFFFF}},
    {SUBCOMMAND_SYNCWNDLAYOUT, PeerRight::Presenter, {kSyncLayoutSize, kSyncLayoutSize}},
    {SUBCOMMAND_GETDEVPARAM, PeerRight::Anyone, {0, 0xFFFF}},
    {SUBCOMMAND_DEVPARAM, PeerRight::Anyone, {kDeviceInfoSize, kDeviceInfoSize}},
    {SUBCOMMAND_SETDEVPARAM, PeerRight::AdminOrPresenter, {kMediaParamSize, kMediaParamSize}},
    {SUBCOMMAND_CAMERACONTROL, PeerRight::AdminOrPresenter, {2, 2}},
    {SUBCOMMAND_SCREEN, PeerRight::Anyone, {static_cast<int>(sizeof(ST_SUB_SCREEN)), 0xFFFF}},
    {SUBCOMMAND_MEDIA, PeerRight::SharerOrPresenter, {static_cast<int>(sizeof(ST_SUB_MEDIA)), 0xFFFF}},
    // Control of a shared screen is granted by the presenter or an administrator.
    {SUBCOMMAND_GRANTSCREENCONTROL, PeerRight::AdminOrPresenter, {1, 0xFFFF}},
    {SUBCOMMAND_ASKSCREENCONTROL, PeerRight::Anyone, {1, 0xFFFF}},
    {SUBCOMMAND_CONTROLSTATUS, PeerRight::Anyone, {static_cast<int>(sizeof(ST_SUB_CTRLSTATUS)), 0xFFFF}},
    {SUBCOMMAND_VOICEGROUPUPDATE, PeerRight::Anyone, {2, 2}},
    {SUBCOMMAND_VOICEGROUPJOIN, PeerRight::AdminOrGroupCreator, {0, 0xFFFF}},
    {SUBCOMMAND_VOICEGROUPLEAVE, PeerRight::AdminOrGroupCreator, {0, 0xFFFF}},
    {SUBCOMMAND_DISMISS, PeerRight::Admin, {0, 0xFFFF}},
    {SUBCOMMAND_MEETINGSOUND, PeerRight::Admin, {0, 1}},
    {SUBCOMMAND_REQUESTCONTROL, PeerRight::Anyone, {1, 0xFFFF}},
    {SUBCOMMAND_RESPONSTCONTROL, PeerRight::Anyone, {static_cast<int>(sizeof(ST_SUB_CONTROL)), 0xFFFF}},
    {SUBCOMMAND_TALKSTATE, PeerRight::Anyone, {static_cast<int>(sizeof(ST_SUB_TALK)), 0xFFFF}},
};

}  // namespace

// The shift drops the low 16 bits, so 0x00070003 gives user 7, and group 0 gives 0.
WORD VoiceGroupCreator(DWORD groupId) {
  return static_cast<WORD>(groupId >> 16);
}

const PeerCommandRule* FindPeerCommandRule(WORD code) {
  // The first match wins, so a second entry for a code would have no effect. The pointer refers to
  // the static table and stays valid.
  for (const PeerCommandRule& rule : kRules) {
    if (rule.code == code) return &rule;
  }
  return nullptr;
}

}  // namespace kz::conf
