/*
 * Shows a camera's driver controls as a scrolling list of rows and writes changes back to the
 * device. SetControls lists the controls into m_shown, Rebuild makes the inputs and ShowValues
 * copies the values in. A user's change goes through Apply to the driver and starts a short timer;
 * when it runs out, Refresh lists the controls again and shows what the driver now reports. The
 * control id links m_shown, m_inputs and m_values, and m_bRefreshing keeps values shown by code
 * from being written back.
 */
#include "settings/DlgCameraProperties.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <cstdint>

#include "Common/ConfigManger.h"
#include "Common/Fonts.h"
#include "Common/SkinStyle.h"
#include "platform/core/Log.h"
#include "platform/core/MessageTarget.h"
#include "settings/SettingsControls.h"
#include "ui/ComboBoxXP.h"
#include "ui/KzPngButton.h"
#include "ui/TransparentStatic.h"
#include "ui/UiHost.h"

using kz::media::CameraControl;
using kz::settings::Px;

namespace {

constexpr UINT kTitleText = 625;
constexpr UINT kNoneText = 6301;
constexpr UINT kOkText = 622;
// Rows shown before the list scrolls.
constexpr int kVisibleRows = 10;
constexpr int kRowHeight = 30;
// The rows are read back once the changes have rested this long: reading every
// control goes to the device for each one (slow on a USB camera), and a key
// held on a slider changes it thirty times a second.
constexpr int kRefreshDelayMs = 300;

}  // namespace

CDlgCameraProperties::CDlgCameraProperties(QWidget* parent) : CDlgCommon(parent) {
  m_bSwallowKeys = 1;
  kz::wnd::MakeFrameless(this, false, true);
  m_title = new CTransparentStatic(this, IDC_TITLE);
  m_none = new CTransparentStatic(this, IDC_NONE);
  m_close = new CKzPngButton(this, IDC_CLOSE);
  m_ok = new CKzPngButton(this, IDC_OK);
  for (CKzPngButton* b : {m_close, m_ok}) connect(b, &QAbstractButton::clicked, this, [this] { hide(); });
  m_scroll = new QScrollArea(this);
  m_scroll->setFrameShape(QFrame::NoFrame);
  m_scroll->setWidgetResizable(true);
  m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_scroll->setStyleSheet(
      QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: white; }"));
  // Starting a running timer restarts it: changes at 0, 100 and 200 ms give one reading at 500 ms.
  m_refresh = new QTimer(this);
  m_refresh->setSingleShot(true);
  m_refresh->setInterval(kRefreshDelayMs);
  connect(m_refresh, &QTimer::timeout, this, &CDlgCameraProperties::Refresh);
}

BOOL CDlgCameraProperties::OnInitDialog() {
  CDlgCommon::OnInitDialog();
  m_title->SetAlignLeft()->SetTextColor(RGB(255, 255, 255))->SetLineAlignment(1);
  m_none->SetAlignCenter()->SetTextColor(RGB(51, 51, 51))->SetLineAlignment(1);
  m_close->SetImages(g_ConfigManger.LoadPNG(162), g_ConfigManger.LoadPNG(160), g_ConfigManger.LoadPNG(160),
                     nullptr, nullptr, nullptr, nullptr);
  m_close->SetBkColor(g_SkinStyle.clrTitleBand);
  m_ok->SetImages(g_ConfigManger.LoadPNG(178), g_ConfigManger.LoadPNG(176), g_ConfigManger.LoadPNG(176),
                  nullptr, nullptr, nullptr, nullptr);
  m_ok->SetDrawText(1)->SetTextColors(RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255),
                                      RGB(255, 255, 255));
  Place(0);
  return TRUE;
}

CKzPngButton* CDlgCameraProperties::Button(int id) const {
  for (CKzPngButton* b : {m_close, m_ok})
    if (kz::ui::GetControlId(b) == id) return b;
  return nullptr;
}

QWidget* CDlgCameraProperties::Input(std::uint32_t id) const {
  auto it = m_inputs.find(id);
  return it == m_inputs.end() ? nullptr : it->second;
}

void CDlgCameraProperties::SetControls(std::shared_ptr<kz::media::ICameraControls> controls) {
  m_controls = std::move(controls);
  m_shown = m_controls ? m_controls->List() : std::vector<CameraControl>{};
  // Texts at each opening: the language may have changed since the last one.
  m_title->SetWindowText(GetLangText(kTitleText));
  m_none->SetWindowText(GetLangText(kNoneText));
  m_ok->SetText(GetLangText(kOkText));
  Rebuild();
}

// Sizes the window to the rows; the 8 is the grid's margins of 4 above and below. Three rows give
// a list of 3 * 30 + 8 = 98 and a window 40 + 98 + 48 = 186 high; twelve rows count as ten, 308
// and 396; with none, 60 is left for the line that says so.
void CDlgCameraProperties::Place(int rows) {
  const int listHeight = std::min(rows, kVisibleRows) * kRowHeight + (rows > 0 ? 8 : 0);
  const int bodyHeight = rows > 0 ? listHeight : 60;
  resize(Px(360), Px(40 + bodyHeight + 48));
  m_title->setGeometry(Px(12, 7, 300, 17));
  m_close->MoveWindow(Px(332), Px(7), Px(16), Px(16));
  m_none->setGeometry(Px(10, 40, 340, 60));
  m_scroll->setGeometry(Px(4, 36, 352, listHeight));
  m_ok->MoveWindow(Px(290), Px(40 + bodyHeight + 12), Px(55), Px(24));
}

void CDlgCameraProperties::Rebuild() {
  // Destroys the old inputs with their parent, so the raw pointers in both maps must be cleared
  // before anything looks them up. On the first call the pointer is null and delete does nothing.
  delete m_rows;
  m_inputs.clear();
  m_values.clear();
  auto* rows = new QWidget;
  m_rows = rows;
  auto* grid = new QGridLayout(rows);
  grid->setContentsMargins(Px(10), Px(4), Px(10), Px(4));
  grid->setHorizontalSpacing(Px(8));
  grid->setVerticalSpacing(0);
  grid->setColumnStretch(1, 1);
  int row = 0;
  for (const CameraControl& c : m_shown) {
    auto* name = new QLabel(c.name, rows);
    name->setFont(g_fontDefault);
    name->setFixedHeight(Px(kRowHeight));
    name->setMinimumWidth(Px(110));
    grid->addWidget(name, row, 0);
    QWidget* input = nullptr;
    const std::uint32_t id = c.id;
    switch (c.kind) {
      case CameraControl::Kind::Integer: {
        auto* slider = new QSlider(Qt::Horizontal, rows);
        // Set before the connect below: a range without 0 in it moves the slider's value, and that
        // must not be sent to the camera as a change.
        slider->setRange(c.minimum, c.maximum);
        // The page step is a tenth of the range but at least one step: 0 to 255 in steps of 1
        // gives 25, 0 to 5 gives 1.
        slider->setSingleStep(c.step);
        // In 64 bits: a control may span the whole int range.
        slider->setPageStep(static_cast<int>(
            std::clamp<std::int64_t>((std::int64_t{c.maximum} - c.minimum) / 10, c.step, INT_MAX)));
        auto* value = new QLabel(rows);
        value->setFont(g_fontDefault);
        value->setMinimumWidth(Px(40));
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(value, row, 2);
        m_values[id] = value;
        // A drag writes each step but reads the rows back once, at its end.
        connect(slider, &QSlider::valueChanged, this, [this, id, slider, value](int v) {
          // While the handle is held no reading follows, so the label is set here. Keys and the
          // wheel come with the handle up, and their label waits for Refresh.
          const bool dragged = slider->isSliderDown();
          if (dragged) value->setText(QString::number(v));
          Apply(id, v, !dragged);
        });
        connect(slider, &QSlider::sliderReleased, this, &CDlgCameraProperties::Refresh);
        input = slider;
        break;
      }
      case CameraControl::Kind::Boolean: {
        auto* box = new QCheckBox(rows);
        connect(box, &QCheckBox::toggled, this, [this, id](bool on) { Apply(id, on ? 1 : 0); });
        input = box;
        break;
      }
      case CameraControl::Kind::Menu: {
        CComboBoxXP* list = kz::settings::MakeListCombo(rows, 0);
        // Filled before the connect: the first row added becomes the current one, and that would
        // otherwise be written to the camera. The item data carries the control's value, which
        // need not equal the row number.
        for (const auto& [value, text] : c.items) list->addItem(text, value);
        list->setFixedHeight(Px(22));
        connect(list, &QComboBox::currentIndexChanged, this, [this, id, list](int index) {
          if (index >= 0) Apply(id, list->itemData(index).toInt());
        });
        input = list;
        break;
      }
      case CameraControl::Kind::Button: {
        auto* button = new QPushButton(c.name, rows);
        button->setFont(g_fontDefault);
        name->clear();
        connect(button, &QPushButton::clicked, this, [this, id] { Apply(id, 0); });
        input = button;
        break;
      }
    }
    grid->addWidget(input, row, 1);
    m_inputs[id] = input;
    ++row;
  }
  // The empty row after the last takes the spare height, so the rows stay together at the top.
  grid->setRowStretch(row, 1);
  m_scroll->setWidget(rows);
  m_scroll->setVisible(row > 0);
  m_none->setVisible(row == 0);
  Place(row);
  // The values just listed; nothing is asked of the driver again.
  ShowValues();
}

// Copies just the value and the inactive state, matched by id; a control new in the driver's list
// gets no row until SetControls runs again. Stopping the timer spares a second reading when a
// slider is released while it waits.
void CDlgCameraProperties::Refresh() {
  m_refresh->stop();
  if (m_controls) {
    std::vector<CameraControl> now = m_controls->List();
    // A control the driver no longer lists keeps its last row as it was.
    for (CameraControl& c : m_shown)
      for (const CameraControl& n : now)
        if (n.id == c.id) {
          c.value = n.value;
          c.inactive = n.inactive;
        }
  }
  ShowValues();
}

void CDlgCameraProperties::ShowValues() {
  m_bRefreshing = true;
  for (const CameraControl& c : m_shown) {
    QWidget* input = Input(c.id);
    if (input == nullptr) continue;
    // Setting a value would emit the change signal and end up in Apply; the blocker holds it back
    // until the end of this pass.
    const QSignalBlocker block(input);
    input->setEnabled(!c.readOnly && !c.inactive);
    if (auto* slider = qobject_cast<QSlider*>(input)) slider->setValue(c.value);
    if (auto* box = qobject_cast<QCheckBox*>(input)) box->setChecked(c.value != 0);
    if (auto* list = qobject_cast<QComboBox*>(input)) list->setCurrentIndex(list->findData(c.value));
    if (auto it = m_values.find(c.id); it != m_values.end()) it->second->setText(QString::number(c.value));
  }
  m_bRefreshing = false;
}

void CDlgCameraProperties::Apply(std::uint32_t id, int value, bool refresh) {
  if (m_bRefreshing || !m_controls) return;
  // A refused write is just logged: the reading that follows puts the row back to the value the
  // driver reports.
  if (!m_controls->Set(id, value)) LOG_DEBUG("camera settings: control %u = %d not applied", id, value);
  // One control may govern another; the rows follow once the changes rest.
  if (refresh) m_refresh->start();
}

void CDlgCameraProperties::Install() {
  kz::media::SetPropertyPageOpener(
      [](HWND32 parentHwnd, std::shared_ptr<kz::media::ICameraControls> controls) {
        static QPointer<CDlgCameraProperties> page;
        auto* parent = dynamic_cast<QWidget*>(kz::FromHandle(parentHwnd));
        // The page is a child of the window it was opened over, so another parent needs a new
        // page. If the parent goes first it takes the page along and the QPointer turns null.
        if (page && page->parentWidget() != parent) delete page;
        if (!page) {
          page = new CDlgCameraProperties(parent);
          page->Create(parent);
        }
        page->SetControls(std::move(controls));
        LOG_DEBUG("camera settings page: %d controls", static_cast<int>(page->Shown().size()));
        // Comes after SetControls, whose Place sets the final height; centred earlier, the page
        // would sit by its old size.
        if (parent != nullptr) page->move(parent->frameGeometry().center() - page->rect().center());
        page->ShowWindow(SW_SHOW);
        page->raise();
        page->activateWindow();
      });
}
