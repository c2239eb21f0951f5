// The bottom bar of the meeting window: camera, microphone and speaker toggles
// with level meters and volume pop-ups, device test and network signal, the
// interjection and recording indicators, and the speak, presenter, share and
// remote-assistance buttons. Local recording started here is kept by it.
#pragma once

#include <memory>

#include "platform/widgets/WndBase.h"
#include "roomctl/RoomCtlHost.h"
#include "roomctl/RoomCtlModels.h"
#include "roomctl/RoomCtlWidgets.h"
#include "views/MainWindowChildViews.h"

class CKzPngButton;
class CDlgPopSwitch;
class CDlgVolumeControl;
class CDlgNetTip;
class CDlgPopSPL;
class CDlgCallStatistics;

constexpr UINT TIMER_SPEAKER_VOLUME_HIDE = 1002;
constexpr UINT TIMER_MIC_VOLUME_HIDE = 1003;
constexpr UINT TIMER_LEVEL_METER = 1004;
constexpr UINT TIMER_STATUSBAR_CREATE = 2010;

class CDlgStatusBar : public kz::CWndBase, public kz::views::IStatusBarWnd {
  Q_OBJECT
 public:
  CDlgStatusBar(QWidget* parent, kz::roomctl::CRoomCtlHost* host);
  CDlgStatusBar(QWidget* parent, std::shared_ptr<kz::roomctl::CRoomCtlHost> host)
      : CDlgStatusBar(parent, host.get()) {
    m_hostShare = std::move(host);
  }
  ~CDlgStatusBar() override;

  // --- IStatusBarView ---
  void CheckRecordRight() override;
  int IsLocalRecording() override { return m_record.IsRecording(); }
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
  int GetPushToTalkTag() const override { return m_bTalkIndicator; }
  void SetPushToTalkTag(int tag) override { m_bTalkIndicator = tag; }

  // --- IStatusBarWnd ---
  QWidget* Widget() override { return this; }
  void ReloadTexts() override;
  void ResumeRecord() override;
  void EnableAudioButton(int microphone, int enable) override;
  void SetNetQuality(int level) override;
  // Places the strip along the bar's top edge (nothing before it exists).
  void LayoutPopSPL() override;

  void SetCameraState(bool on) override;
  // The speaker button pressed (the speaker test unmutes through it).
  void ToggleSpeaker() override { OnSpeaker(); }
  void OnFullScreenCommand(int kind);
  // Places and shows the network tip over the signal icon; false without a tip
  // or while the icon is not on screen.
  bool ShowNetTip();
  void LayoutButtons();
  void CreatePopups();
  void OnBtnHover(int ctrlId);

  CKzPngButton* Button(int id) const;
  CDlgPopSwitch* ShareList() const { return m_pSharePop; }
  CDlgVolumeControl* VolumePop(int which) const;
  CDlgPopSwitch* VolumeFrame(int which) const;
  const kz::roomctl::CAudioState& Audio() const { return m_audio; }
  int NetLevel() const { return m_nNetLevel; }
  // The network tip and the call statistics window (made with the pop-ups).
  CDlgNetTip* NetTip() const { return m_pNetTip; }
  CDlgCallStatistics* Statistics() const { return m_pStatistics; }
  const kz::roomctl::CLocalRecord& LocalRecord() const { return m_record; }
  CDlgPopSPL* Strip() const { return m_pPopSPL; }

 protected:
  void OnTimer(UINT id) override;
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent* e) override;
  void moveEvent(QMoveEvent* e) override;
  bool PreTranslateKey(QKeyEvent* event) override;

 private:
  CKzPngButton* MakeButton(int id);
  void OnMic();
  void OnSpeaker();
  void OnCamera();
  void OnShare();
  void OnRemoteAssist();
  void HideVolumeIfLeft(int which);
  // Polls the audio state once; the meter's timer runs while something moves.
  void MeterTick();
  void ShowMeterFrame(bool microphone);
  bool IsAdmin() const { return kz::roomctl::Ask(m_host->isAdmin); }

  kz::roomctl::CRoomCtlHost* m_host;
  std::shared_ptr<kz::roomctl::CRoomCtlHost> m_hostShare;
  kz::roomctl::CRoomCtlHost m_noHost;
  kz::roomctl::CAudioState m_audio;
  kz::roomctl::CLocalRecord m_record;
  int m_bTalkIndicator = 0;
  int m_nNetLevel = 2;
  DWORD m_dwLastNetTipTick = 0;
  CKzPngButton* m_btnCamera = nullptr;
  CKzPngButton* m_btnMic = nullptr;
  CKzPngButton* m_btnSpeaker = nullptr;
  CKzPngButton* m_btnDebug = nullptr;
  CKzPngButton* m_btnNetSignal = nullptr;
  CKzPngButton* m_btnInterjectTip = nullptr;
  CKzPngButton* m_btnRecordTip = nullptr;
  CKzPngButton* m_btnSpeak = nullptr;
  CKzPngButton* m_btnLead = nullptr;
  CKzPngButton* m_btnShare = nullptr;
  CKzPngButton* m_btnRemoteAssist = nullptr;
  CDlgPopSwitch* m_pSpeakerVolumePop = nullptr;
  CDlgPopSwitch* m_pMicVolumePop = nullptr;
  CDlgVolumeControl* m_pSpeakerVolume = nullptr;
  CDlgVolumeControl* m_pMicVolume = nullptr;
  CDlgPopSwitch* m_pSharePop = nullptr;
  kz::roomctl::PopupAtPress m_shareAtPress;  // whether a click of "共享" closes its list
  CDlgNetTip* m_pNetTip = nullptr;
  CDlgCallStatistics* m_pStatistics = nullptr;
  CDlgPopSPL* m_pPopSPL = nullptr;
};
