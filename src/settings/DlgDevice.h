// Audio and video device settings of a participant: my own, or, through peer
// commands, another participant's (the chairman's remote device settings).
// The dialog never changes devices itself: it fills its controls from a
// device record and collects them back into the record's parameter block,
// which it hands to the media device manager (mine) or sends to the other
// participant.
#pragma once

#include <QStringList>

#include "media/MediaManager.h"
#include "media/MediaRecords.h"
#include "settings/SettingsHost.h"
#include "settings/SettingsModels.h"
#include "ui/DlgCommon.h"
#include "views/MainWindowChildViews.h"

class CComboBoxXP;
class CDlgPTZ;
class CKzPngButton;
class CTransparentStatic;

class CDlgDevice : public CDlgCommon, public kz::views::IDeviceDialogWnd {
  Q_OBJECT
 public:
  static constexpr int IDC_CLOSE = 1029;
  static constexpr int IDC_CAPTURE = 1118;
  static constexpr int IDC_FORMAT = 1119;
  static constexpr int IDC_PLAYER = 1120;
  static constexpr int IDC_HIGHLOSS = 1123;
  static constexpr int IDC_TCP = 1128;
  static constexpr int IDC_CAMERA = 1129;
  static constexpr int IDC_INPUT = 1130;
  static constexpr int IDC_PROPERTIES = 1131;
  static constexpr int IDC_SIZE = 1133;
  static constexpr int IDC_QUALITY = 1134;
  static constexpr int IDC_DEFAULTS = 1143;
  static constexpr int IDC_APPLY = 1144;
  static constexpr int IDC_CANCEL = 1147;
  static constexpr int IDC_PTZ = 1387;

  CDlgDevice(QWidget* parent, kz::settings::CSettingsHost* host);
  ~CDlgDevice() override;

  // --- IDeviceDialogView -------------------------------------------------------
  void HideDlg() override;
  void OnHandleRespParam(const char* payload, WORD length) override;
  void OnHandleRespParamFrom(WORD fromUser, const char* payload, WORD length) override;
  void SetMyUserID(WORD userId) override { m_wMyUserID = userId; }
  void ShowForMedia(WORD mediaId) override;
  bool IsDlgVisible() const override { return isVisible(); }
  // --- IChildWindow ---------------------------------------------------------------
  QWidget* Widget() override { return this; }
  void ReloadTexts() override;

  // Commands, as the controls run them.
  void OnApply();
  void OnDefaults();
  void OnCameraChanged(int row);

  bool IsRemote() const { return m_bRemote; }
  WORD GetTargetUser() const { return m_wTargetUser; }
  bool IsAnswerPending() const { return m_bPending; }
  // My own devices are being read (off the GUI thread).
  bool IsReadingOwnDevices() const { return m_bReadingOwn; }
  CComboBoxXP* Combo(int id) const;
  CKzPngButton* Button(int id) const;
  CDlgPTZ* Ptz() const { return m_ptz; }
  // The form as the controls show it now.
  kz::settings::DeviceForm CurrentForm() const;

 protected:
  BOOL OnInitDialog() override;
  void OnEraseBkgnd(QPainter& p) override;
  void OnOK() override {}
  void OnCancel() override { HideDlg(); }

 private:
  void LayOut();
  void SetCaptions();
  void FillQualityList();
  void Fill(const ST_DEVICE_INFO& block);
  void FillOwn(const XMediaManager::AudioDeviceLists& lists);
  void ShowForm(const kz::settings::DeviceForm& form);
  void ShowCameraPart(const kz::settings::DeviceForm& form);
  ST_DEVICE_INFO& Working() { return m_bRemote ? m_peer : m_local; }

  kz::settings::CSettingsHost* m_host;
  WORD m_wTargetUser = 0;
  WORD m_wMyUserID = 0;
  bool m_bRemote = false;
  bool m_bPending = false;
  bool m_bReadingOwn = false;
  unsigned m_ownTurn = 0;
  int m_nCamera = 0;
  ST_DEVICE_INFO m_local{};
  ST_DEVICE_INFO m_peer{};
  QStringList m_levels;
  bool m_bFilling = false;
  kz::settings::DeviceForm m_shown;

  CDlgPTZ* m_ptz = nullptr;
  std::map<int, CTransparentStatic*> m_labels;
  std::map<int, CComboBoxXP*> m_combos;
  std::map<int, CKzPngButton*> m_buttons;
};
