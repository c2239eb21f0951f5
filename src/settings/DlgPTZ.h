// The small form in which the pan/tilt/zoom properties of one camera are
// chosen: controller type, serial address, serial port and baud rate. It
// belongs to the device dialog, which writes the selected camera's values in
// and reads them back when it applies; the form stores and applies nothing.
#pragma once

#include <functional>

#include "ui/DlgCommon.h"

class CComboBoxXP;
class CKzPngButton;
class CTransparentStatic;

class CDlgPTZ : public CDlgCommon {
  Q_OBJECT
 public:
  static constexpr int IDC_TITLE = 1145;
  static constexpr int IDC_CLOSE = 1036;
  static constexpr int IDC_OK = 1062;
  static constexpr int IDC_CANCEL = 1063;
  static constexpr int IDC_PORT = 1139;
  static constexpr int IDC_TYPE = 1140;
  static constexpr int IDC_ADDRESS = 1141;
  static constexpr int IDC_BAUD = 1142;

  explicit CDlgPTZ(QWidget* parent = nullptr);

  void SetValues(int type, int address, int port, int baud);
  void GetValues(int* type, int* address, int* port, int* baud) const;
  void ReloadTexts();

  CComboBoxXP* Combo(int id) const;
  CKzPngButton* Button(int id) const;

  // The controller models (tests give their own); returns a name's length, <= 0 ends the list.
  using ModelSource = std::function<int(int index, QString* name)>;
  static void SetModelSource(ModelSource source, int count);

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override { hide(); }
  void OnCancel() override { hide(); }

 private:
  void FillTypes();
  void FillPorts(int count);

  CTransparentStatic* m_title = nullptr;
  CTransparentStatic* m_labels[4] = {};
  CComboBoxXP* m_type = nullptr;
  CComboBoxXP* m_port = nullptr;
  CComboBoxXP* m_address = nullptr;
  CComboBoxXP* m_baud = nullptr;
  CKzPngButton* m_close = nullptr;
  CKzPngButton* m_ok = nullptr;
  CKzPngButton* m_cancel = nullptr;
};
