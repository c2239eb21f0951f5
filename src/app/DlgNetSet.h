// Login settings: where the client connects (up to three cloud servers, or one
// self-hosted server) and whether a participant uses one camera or several.
// Kept in Client.ini; the login window asks it for the server list. In its
// advanced mode it edits the three cloud addresses only.
#pragma once

#include <QPointer>
#include <QString>

#include "ui/DlgCommon.h"

class CEditXP;
class CKzPngButton;
class CTransparentStatic;
class QScreen;

class CDlgNetSet : public CDlgCommon {
  Q_OBJECT
 public:
  static constexpr int IDC_TITLE = 1016;
  static constexpr int IDC_SERVER1 = 1017;
  static constexpr int IDC_LABEL1 = 1018;
  static constexpr int IDC_LABEL2 = 1019;
  static constexpr int IDC_SERVER2 = 1020;
  static constexpr int IDC_LABEL3 = 1021;
  static constexpr int IDC_SERVER3 = 1022;
  static constexpr int IDC_ADV_TITLE = 1023;
  static constexpr int IDC_TYPE_LABEL = 1024;
  static constexpr int IDC_SELF_LABEL = 1025;
  static constexpr int IDC_SERVERSELF = 1026;
  static constexpr int IDC_NOTE = 1027;
  static constexpr int IDC_CLOSE = 1029;
  static constexpr int IDC_ONE_CAMERA = 1256;
  static constexpr int IDC_ADVANCED = 1349;
  static constexpr int IDC_TYPE_CLOUD = 1350;
  static constexpr int IDC_TYPE_SELF = 1351;
  static constexpr int IDC_CAMERA_LABEL = 1357;
  static constexpr int IDC_MANY_CAMERAS = 1358;

  explicit CDlgNetSet(QWidget* parent = nullptr);

  // Before the first showing; returns this.
  CDlgNetSet* SetAdvancedMode(int advanced);
  int IsAdvancedMode() const { return m_bAdvanced; }
  // Centres the window on that screen's work area and shows it with the
  // stored server type applied (the edits keep what they hold).
  void ShowOnMonitor(QScreen* screen);
  // The servers to log in to: the self-hosted address, or the non-empty
  // cloud addresses joined by ";".
  QString GetServerList();
  int GetServerType() const { return m_nServerType; }

  // Controls (tests press them as a user would).
  CEditXP* Edit(int id) const;
  CKzPngButton* Button(int id) const;
  CTransparentStatic* Label(int id) const;
  // The advanced window while it is open.
  CDlgNetSet* AdvancedWindow() const { return m_advanced.data(); }

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

 private:
  void ReadStored();
  void ApplyTexts();
  void ReadCloudServers();
  void SetServerType(int type);
  void LayOut();
  void UpdateData(bool fromControls);
  void OnAdvanced();
  void OnServerTypeClick(int type);
  void OnCameraClick(bool one);
  CKzPngButton* MakeRadio(int id);

  int m_bAdvanced = 0;
  int m_nServerType = 0;
  QString m_server1, m_server2, m_server3, m_serverSelf;

  CTransparentStatic* m_lblTitle = nullptr;
  CTransparentStatic* m_lblAdvTitle = nullptr;
  CTransparentStatic* m_lblType = nullptr;
  CTransparentStatic* m_lblSelf = nullptr;
  CTransparentStatic* m_lblNote = nullptr;
  CTransparentStatic* m_lblServer[3] = {};
  CTransparentStatic* m_lblCamera = nullptr;
  CEditXP* m_editServer[3] = {};
  CEditXP* m_editSelf = nullptr;
  CKzPngButton* m_btnOk = nullptr;
  CKzPngButton* m_btnClose = nullptr;
  CKzPngButton* m_btnAdvanced = nullptr;
  CKzPngButton* m_radioCloud = nullptr;
  CKzPngButton* m_radioSelf = nullptr;
  CKzPngButton* m_radioOneCamera = nullptr;
  CKzPngButton* m_radioManyCameras = nullptr;
  QPointer<CDlgNetSet> m_advanced;
};
