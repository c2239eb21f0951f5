#include "conference/PeerCommands.h"

#include "conference/SyncLayout.h"

namespace kz::conf {

namespace {

constexpr PeerCommandRule kRules[] = {
    {SUBCOMMAND_CHAT, PeerRight::Anyone, {4, 0xFFFF}, true},
    {SUBCOMMAND_SYNCWNDLAYOUT, PeerRight::Presenter, {kSyncLayoutSize, kSyncLayoutSize}, true},
    {SUBCOMMAND_GETDEVPARAM, PeerRight::Anyone, {0, 0xFFFF}, true},
    {SUBCOMMAND_DEVPARAM, PeerRight::Anyone, {kDeviceInfoSize, kDeviceInfoSize}, true},
    {SUBCOMMAND_SETDEVPARAM, PeerRight::AdminOrPresenter, {kMediaParamSize, kMediaParamSize}, true},
    {SUBCOMMAND_CAMERACONTROL, PeerRight::AdminOrPresenter, {2, 2}, true},
    {SUBCOMMAND_SCREEN, PeerRight::Anyone, {static_cast<int>(sizeof(ST_SUB_SCREEN)), 0xFFFF}, true},
    {SUBCOMMAND_MEDIA, PeerRight::SharerOrPresenter, {static_cast<int>(sizeof(ST_SUB_MEDIA)), 0xFFFF}, true},
    // Control of a shared screen is granted by the presenter or an administrator.
    {SUBCOMMAND_GRANTSCREENCONTROL, PeerRight::AdminOrPresenter, {1, 0xFFFF}, true},
    {SUBCOMMAND_ASKSCREENCONTROL, PeerRight::Anyone, {1, 0xFFFF}, true},
    {SUBCOMMAND_CONTROLSTATUS,
     PeerRight::Anyone,
     {static_cast<int>(sizeof(ST_SUB_CTRLSTATUS)), 0xFFFF},
     true},
    {SUBCOMMAND_VOICEGROUPUPDATE, PeerRight::Anyone, {2, 2}, true},
    {SUBCOMMAND_VOICEGROUPJOIN, PeerRight::AdminOrGroupCreator, {0, 0xFFFF}, true},
    {SUBCOMMAND_VOICEGROUPLEAVE, PeerRight::AdminOrGroupCreator, {0, 0xFFFF}, true},
    {SUBCOMMAND_DISMISS, PeerRight::Admin, {0, 0xFFFF}, true},
    {SUBCOMMAND_MEETINGSOUND, PeerRight::Admin, {0, 1}, true},
    {SUBCOMMAND_REQUESTCONTROL, PeerRight::Anyone, {1, 0xFFFF}, true},
    {SUBCOMMAND_RESPONSTCONTROL,
     PeerRight::Anyone,
     {static_cast<int>(sizeof(ST_SUB_CONTROL)), 0xFFFF},
     true},
    {SUBCOMMAND_TALKSTATE, PeerRight::Anyone, {static_cast<int>(sizeof(ST_SUB_TALK)), 0xFFFF}, true},
};

}  // namespace

WORD VoiceGroupCreator(DWORD groupId) {
  return static_cast<WORD>(groupId >> 16);
}

const PeerCommandRule* FindPeerCommandRule(WORD code) {
  for (const PeerCommandRule& rule : kRules) {
    if (rule.code == code) return &rule;
  }
  return nullptr;
}

}  // namespace kz::conf
