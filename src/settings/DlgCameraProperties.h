// The capture driver's settings page of the device settings' "properties"
// button: one row per control the camera reports (a slider with its range, a
// check box, a list or a button), each change applied to the camera at once.
// A camera that reports none (the synthetic one) gets a line that says so.
#pragma once

#include <QPointer>
#include <map>
#include <memory>
#include <vector>

#include "components/media/CameraControls.h"
#include "ui/DlgCommon.h"

class CKzPngButton;
class CTransparentStatic;
class QLabel;
class QScrollArea;
class QTimer;
class QWidget;

class CDlgCameraProperties : public CDlgCommon {
  Q_OBJECT
 public:
  static constexpr int IDC_TITLE = 1145;
  static constexpr int IDC_CLOSE = 1036;
  static constexpr int IDC_OK = 1062;
  static constexpr int IDC_NONE = 1082;

  explicit CDlgCameraProperties(QWidget* parent = nullptr);

  // Builds the rows for these controls (null: the camera reports none).
  void SetControls(std::shared_ptr<kz::media::ICameraControls> controls);
  // The controls as the page shows them now.
  const std::vector<kz::media::CameraControl>& Shown() const { return m_shown; }
  // The row's input for a control id (a QSlider, QCheckBox, CComboBoxXP or
  // QPushButton); null when the page has no row for it.
  QWidget* Input(std::uint32_t id) const;
  CTransparentStatic* NoneLabel() const { return m_none; }
  CKzPngButton* Button(int id) const;

  // The engine's property-page request opens this page over the window it
  // names; the device settings install it.
  static void Install();

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override { hide(); }
  void OnCancel() override { hide(); }

 private:
  void Rebuild();
  // Values and greyed state again from the driver: one control may govern
  // another (automatic exposure).
  void Refresh();
  // The rows as m_shown holds them.
  void ShowValues();
  void Apply(std::uint32_t id, int value, bool refresh = true);
  void Place(int rows);

  std::shared_ptr<kz::media::ICameraControls> m_controls;
  std::vector<kz::media::CameraControl> m_shown;
  CTransparentStatic* m_title = nullptr;
  CTransparentStatic* m_none = nullptr;
  CKzPngButton* m_close = nullptr;
  CKzPngButton* m_ok = nullptr;
  QScrollArea* m_scroll = nullptr;
  QPointer<QWidget> m_rows;
  std::map<std::uint32_t, QWidget*> m_inputs;
  std::map<std::uint32_t, QLabel*> m_values;
  QTimer* m_refresh = nullptr;
  bool m_bRefreshing = false;
};
