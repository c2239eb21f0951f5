// The device test window: an audio tab (microphone test with its level meter,
// the test sound with its meter, volumes, automatic gain, device choice), a
// video tab (camera list, live preview, the camera enable mask) and a system
// tab (the media format probe). The meeting window makes it at the start and
// keeps it for the whole meeting, so the camera mask lives as long as that.
#pragma once

#include <QPointer>
#include <QStringList>
#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <thread>

#include "settings/SettingsHost.h"
#include "settings/SettingsModels.h"
#include "ui/DlgCommon.h"
#include "views/MainWindowChildViews.h"

class CComboBoxXP;
class CKZBitSlider;
class CKZTabButtonGDI;
class CKzPngButton;
class CStaticImage;
class CStaticVolume;
class CTransparentStatic;
class IAudioControl;

// Timers of the window.
constexpr UINT TIMER_TESTSOUND_FEED = 1;
constexpr UINT TIMER_MIC_LEVEL = 2;
constexpr UINT TIMER_SPEAKER_LEVEL = 3;
constexpr UINT TIMER_CAPTURE_VOLUME = 4;
constexpr UINT TIMER_PROBE_ANIMATION = 5;
// Posted by the probe thread: wParam 1 finished, 2..6 probing format wParam - 2.
constexpr UINT WM_PROBE_PROGRESS = WM_USER + 1;

class CDlgTestAVideo : public CDlgCommon, public kz::views::IDeviceTestWnd {
  Q_OBJECT
 public:
  enum Tab { TAB_NONE = -1, TAB_AUDIO = 0, TAB_VIDEO = 1, TAB_SYSTEM = 2 };
  static constexpr int IDC_CLOSE = 1029;
  static constexpr int IDC_TAB_AUDIO = 1379;
  static constexpr int IDC_TAB_VIDEO = 1364;
  static constexpr int IDC_TAB_SYSTEM = 1253;
  static constexpr int IDC_MIC = 1183;
  static constexpr int IDC_MIC_VOLUME = 1184;
  static constexpr int IDC_MIC_TEST = 1185;
  static constexpr int IDC_MIC_METER = 1187;
  static constexpr int IDC_SPEAKER = 1188;
  static constexpr int IDC_SPEAKER_VOLUME = 1189;
  static constexpr int IDC_PLAY = 1190;
  static constexpr int IDC_SPEAKER_METER = 1191;
  static constexpr int IDC_CAMERA = 1192;
  static constexpr int IDC_ADVANCED = 1195;
  static constexpr int IDC_DOWNLOAD = 1208;
  static constexpr int IDC_MIC_PERCENT = 1224;
  static constexpr int IDC_SPEAKER_PERCENT = 1225;
  static constexpr int IDC_CAMERA_SWITCH = 1251;
  static constexpr int IDC_PICTURE = 1285;
  static constexpr int IDC_PROBE_LABEL = 1333;
  static constexpr int IDC_AGC = 1341;
  static constexpr int IDC_CAMERA_HINT = 1375;
  static constexpr int IDC_PROBE_PICTURE = 1380;

  CDlgTestAVideo(QWidget* parent, kz::settings::CSettingsHost* host);
  ~CDlgTestAVideo() override;

  // --- IDeviceTestView ---------------------------------------------------------------
  void LoadVideoDevices() override;
  void ResetCameraMask() override { m_mask.Reset(); }
  void ShowTest() override;
  void SetAllCameras(BOOL on) override;
  void ClosePreview() override;
  void ClosePreviewOf(WORD mediaId) override;
  // --- IChildWindow ---------------------------------------------------------------------
  QWidget* Widget() override { return this; }
  void ReloadTexts() override;

  void SelectTab(int tab);
  int CurrentTab() const { return m_nTab; }
  // Device lists are read off the GUI thread; the lists fill when they arrive.
  void LoadAudioDevices();
  bool IsLoadingAudio() const { return m_nAudioLoads > 0; }
  bool IsLoadingCameras() const { return m_nCameraLoads > 0; }

  // Commands, as the controls run them.
  void OnMicTest();
  void OnPlaySound();
  void OnAgc();
  void OnMicChanged(int row);
  void OnSpeakerChanged(int row);
  void OnSlider(int id);
  void OnCameraSwitch();
  void OnCameraChanged(int row);
  void OnClose();
  void OnSystemTab();
  void OnDownload();

  // Preview of the video tab.
  void ShowPreview();
  void HidePreview();

  // Format probe.
  void StartProbe();
  void StopProbe();
  bool IsProbeRunning() const { return m_bProbeRunning.load(); }
  // How a sample is judged (tests give their own); runs on the probe thread.
  using ProbeOpener = std::function<bool(const QString& path)>;
  static void SetProbeOpener(ProbeOpener opener);

  bool IsMicTesting() const { return m_bMicTesting; }
  bool IsPlaying() const { return m_bPlaying; }
  BYTE CameraMask() const { return m_mask.Value(); }
  int Capture() const { return m_nCapture; }
  int Player() const { return m_nPlayer; }
  QWidget* Control(int id) const;
  CKzPngButton* Button(int id) const;
  CComboBoxXP* Combo(int id) const;
  CStaticVolume* Meter(int id) const;
  CKZBitSlider* Slider(int id) const;
  CTransparentStatic* Label(int id) const;
  CKZTabButtonGDI* TabButton(int tab) const;
  kz::views::IVideoTileView* PreviewTile() const override { return m_previewTile; }
  bool IsPictureShown() const;
  kz::settings::CTestSound& TestSound() { return m_sound; }

 protected:
  BOOL OnInitDialog() override;
  void OnTimer(UINT id) override;
  void OnOK() override {}
  void OnCancel() override {}

 private:
  struct AudioDevices {
    QStringList players, captures;
  };
  void Build();
  void LayOut();
  void SetCaptions();
  void ApplyAudioDevices(const AudioDevices& devices);
  void StopMicTest(bool closing);
  void StopSound();
  void UpdateCameraState();
  void ApplyCameras(const std::vector<std::pair<int, QString>>& cameras);
  void EnableCamera(int camera, int on);
  void SendDeviceState();
  void OnProbeMessage(WPARAM step);
  void JoinProbe();
  IAudioControl* Audio() const;
  void ShowVolume(int id, int value);
  int AudioParam(int id, int fallback = 0) const;

  kz::settings::CSettingsHost* m_host;
  int m_nTab = TAB_NONE;
  bool m_bClosing = false;

  // Audio state.
  int m_nCapture = 0, m_nPlayer = 0, m_nAgc = 0, m_nLocalPlay = 0;
  int m_nSavedMicMute = 0;
  bool m_bMicTesting = false, m_bPlaying = false;
  int m_nCaptureVolume = 0, m_nPlayVolume = 0;
  int m_nAudioLoads = 0;
  int m_nCameraLoads = 0;
  kz::settings::CTestSound m_sound;

  // Video state.
  kz::settings::CCameraMask m_mask;
  std::vector<int> m_cameraIndex;  // per row, the manager's camera index (-1 none)
  kz::views::IVideoTileView* m_previewTile = nullptr;
  WORD m_previewId = 0;

  // Probe state, shared with its thread.
  std::thread m_probe;
  std::atomic<bool> m_bProbeRunning{false};
  std::atomic<bool> m_bStopProbe{false};
  std::atomic<bool> m_bLastFormat{false};
  std::array<std::atomic<int>, kz::settings::kProbeFormatCount> m_results{};
  int m_nFrame = 0;

  std::map<int, QWidget*> m_controls;
  std::array<CKZTabButtonGDI*, 3> m_tabs{};
  CTransparentStatic* m_title = nullptr;
  std::vector<QWidget*> m_audioControls, m_videoControls, m_systemControls;
};
