// The meeting-sounds pop-up of the chat panel: start broadcast, interval
// music, applause and cheer. An administrator's choice plays the sound here
// and tells the room; every participant plays what an administrator sends.
#pragma once

#include "roomctl/EntryPopup.h"
#include "roomctl/MeetSoundPlayer.h"
#include "roomctl/RoomCtlHost.h"
#include "views/MainWindowChildViews.h"

class CButtonCheck;

class CDlgPopClap : public CEntryPopup, public kz::views::IPopClapWnd {
  Q_OBJECT
 public:
  CDlgPopClap(QWidget* parent, kz::roomctl::CRoomCtlHost* host);
  ~CDlgPopClap() override;

  // --- IPopClapView ---
  void PlayBroadcast(bool send) override { Play(1, send); }
  void PlayIntervalMusic(bool send) override { Play(2, send); }
  void PlayApplause(bool send) override { Play(3, send); }
  void PlayCheer(bool send) override { Play(4, send); }
  void StopSound(bool send) override;
  // --- IPopClapWnd ---
  QWidget* Widget() override { return this; }
  void ReloadTexts() override;
  void ShowAbove(const QRect& buttonScreenRect) override;
  bool CanStartSounds() override;
  int SoundState() override;

  // A menu item chosen (1251..1254).
  void OnCommand(int ctrlId) override;
  // One tick of the sound timer.
  void OnSoundTick();

 protected:
  BOOL OnInitDialog() override;
  void LayoutItems() override;
  void DrawItems(bool bAll) override;
  void OnTimer(UINT id) override;

 private:
  void Play(int state, bool send);
  QString WavPath(int state) const;
  kz::roomctl::CRoomCtlHost* m_host;
  kz::roomctl::CMeetSoundPlayer m_player;
};
