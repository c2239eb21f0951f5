/*
 * Creates the form's controls, fills its four lists and converts between list rows and camera
 * values. The constructor makes and fills the lists, so SetValues and GetValues have rows to work
 * on before OnInitDialog adds pictures, captions and places. Type and port use the row itself as
 * the value, while address and baud rate are translated. The buttons just hide the form, so the
 * owner has to call GetValues to learn what was chosen.
 */
#include "settings/DlgPTZ.h"

#include <QGuiApplication>
#include <QScreen>

#include "Common/ConfigManger.h"
#include "Common/LangText.h"
#include "Common/SkinStyle.h"
#include "media/CameraCtrl.h"
#include "settings/SettingsControls.h"
#include "settings/SettingsModels.h"
#include "ui/ComboBoxXP.h"
#include "ui/KzPngButton.h"
#include "ui/TransparentStatic.h"
#include "ui/UiHost.h"

using namespace kz::settings;

namespace {

// The count matters only while source holds a function; otherwise the built-in model list is asked
// for its own count.
struct Models {
  CDlgPTZ::ModelSource source;
  int count = -1;
};
// One instance serves every form, created on first use.
Models& ModelList() {
  static Models m;
  return m;
}

int ModelCount() {
  return ModelList().source ? ModelList().count : GetPTZTypeCount();
}
// A result of 0 or less leaves name untouched, and FillTypes takes that as the end of the list.
int ModelName(int i, QString* name) {
  if (ModelList().source) return ModelList().source(i, name);
  char16_t buffer[260] = {};
  const int n = GetPTZTypeName(i, buffer, 260);
  if (n > 0) *name = QString::fromUtf16(buffer);
  return n;
}
}  // namespace

// Forms already built keep their old rows until FillTypes runs again, which ReloadTexts brings
// about. An empty source returns to the built-in models.
void CDlgPTZ::SetModelSource(ModelSource source, int count) {
  ModelList().source = std::move(source);
  ModelList().count = count;
}

CDlgPTZ::CDlgPTZ(QWidget* parent) : CDlgCommon(parent) {
  m_bSwallowKeys = 1;
  kz::wnd::MakeFrameless(this, false, true);
  m_title = new CTransparentStatic(this, IDC_TITLE);
  // These ids follow the rows from top to bottom: port, address, type, baud rate. OnInitDialog
  // pairs captions and lists with the labels by the same index, so the three orders must stay
  // alike.
  const int labelIds[4] = {1160, 1162, 1161, 1163};
  for (int i = 0; i < 4; ++i) m_labels[i] = new CTransparentStatic(this, labelIds[i]);
  m_port = MakeListCombo(this, IDC_PORT);
  m_address = MakeListCombo(this, IDC_ADDRESS);
  m_type = MakeListCombo(this, IDC_TYPE);
  m_baud = MakeListCombo(this, IDC_BAUD);
  m_close = new CKzPngButton(this, IDC_CLOSE);
  m_ok = new CKzPngButton(this, IDC_OK);
  m_cancel = new CKzPngButton(this, IDC_CANCEL);
  for (CKzPngButton* b : {m_close, m_ok, m_cancel}) connect(b, &QAbstractButton::clicked, this, [this] { hide(); });
  FillTypes();
  FillPorts(4);
  // Rows 0 to 15 equal their address, but row 16 holds 253, so a row number cannot stand for the
  // address.
  for (int i = 0; i < 16; ++i) m_address->addItem(QString::number(i));
  m_address->addItem(QStringLiteral("253"));
  for (int baud : kPtzBauds) m_baud->addItem(QString::number(baud));
}

BOOL CDlgPTZ::OnInitDialog() {
  CDlgCommon::OnInitDialog();
  resize(Px(238), Px(260));
  m_title->SetAlignLeft()->SetTextColor(RGB(255, 255, 255))->SetLineAlignment(1);
  for (CTransparentStatic* l : m_labels) l->SetAlignLeft()->SetTextColor(RGB(51, 51, 51))->SetLineAlignment(1);
  m_close->SetImages(g_ConfigManger.LoadPNG(162), g_ConfigManger.LoadPNG(160), g_ConfigManger.LoadPNG(160), nullptr,
                     nullptr, nullptr, nullptr);
  m_close->SetBkColor(g_SkinStyle.clrTitleBand);
  m_ok->SetImages(g_ConfigManger.LoadPNG(178), g_ConfigManger.LoadPNG(176), g_ConfigManger.LoadPNG(176), nullptr,
                  nullptr, nullptr, nullptr);
  m_ok->SetDrawText(1)->SetTextColors(RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255));
  m_cancel->SetImages(g_ConfigManger.LoadPNG(650), g_ConfigManger.LoadPNG(652), g_ConfigManger.LoadPNG(652), nullptr,
                      nullptr, nullptr, nullptr);
  m_cancel->SetDrawText(1)->SetTextColors(RGB(136, 136, 136), RGB(136, 136, 136), RGB(136, 136, 136),
                                           RGB(136, 136, 136));
  m_title->SetWindowText(GetLangText(748));
  const int labelTexts[4] = {583, 589, 586, 592};
  for (int i = 0; i < 4; ++i) m_labels[i]->SetWindowText(GetLangText(static_cast<UINT>(labelTexts[i])));
  m_ok->SetText(GetLangText(622));
  m_cancel->SetText(GetLangText(763));
  m_title->setGeometry(Px(12, 7, 220, 17));
  m_close->MoveWindow(Px(204), Px(7), Px(16), Px(16));
  CComboBoxXP* lists[4] = {m_port, m_address, m_type, m_baud};
  // Rows are 33 units apart: labels stand at 55, 88, 121 and 154, and the lists two units higher
  // to line up with the text.
  for (int i = 0; i < 4; ++i) {
    m_labels[i]->setGeometry(Px(20, 55 + 33 * i, 83, 17));
    lists[i]->setGeometry(Px(84, 53 + 33 * i, 125, 20));
  }
  m_ok->MoveWindow(Px(89), Px(206), Px(55), Px(24));
  m_cancel->MoveWindow(Px(154), Px(206), Px(55), Px(24));
  if (QScreen* s = QGuiApplication::primaryScreen()) move(s->availableGeometry().center() - rect().center());
  return TRUE;
}

// Row 0 is a fixed caption, so model i stands in row i + 1. Stopping at the first missing name
// keeps that relation free of gaps.
void CDlgPTZ::FillTypes() {
  m_type->clear();
  m_type->addItem(GetLangText(628));
  for (int i = 0, n = ModelCount(); i < n; ++i) {
    QString name;
    if (ModelName(i, &name) <= 0) break;
    m_type->addItem(name);
  }
}

// The caption in row 0 makes the row equal the port number: COM3 is row 3.
void CDlgPTZ::FillPorts(int count) {
  m_port->clear();
  m_port->addItem(GetLangText(628));
  for (int i = 1; i <= count; ++i) m_port->addItem(QStringLiteral("COM%1").arg(i));
}

void CDlgPTZ::ReloadTexts() {
  m_title->SetWindowText(GetLangText(748));
  const int labelTexts[4] = {583, 589, 586, 592};
  for (int i = 0; i < 4; ++i) m_labels[i]->SetWindowText(GetLangText(static_cast<UINT>(labelTexts[i])));
  m_ok->SetText(GetLangText(622));
  m_cancel->SetText(GetLangText(763));
  FillTypes();
  FillPorts(9);
  // Filling an empty list selects its first row, so the selection is cleared here. Until SetValues
  // runs again, GetValues gives -1 for type and port.
  m_type->setCurrentIndex(-1);
  m_port->setCurrentIndex(-1);
}

void CDlgPTZ::SetValues(int type, int address, int port, int baud) {
  m_type->setCurrentIndex(PtzIndexRow(type, m_type->count()));
  m_port->setCurrentIndex(PtzIndexRow(port, m_port->count()));
  m_address->setCurrentIndex(PtzAddressRow(address));
  m_baud->setCurrentIndex(PtzBaudRow(baud));
}

// The address is read from the row's text, so row 16 gives 253; with nothing selected it is 0.
// Type and port give the bare row, which can be -1.
void CDlgPTZ::GetValues(int* type, int* address, int* port, int* baud) const {
  *type = m_type->currentIndex();
  *port = m_port->currentIndex();
  *address = m_address->currentIndex() < 0 ? 0 : m_address->currentText().toInt();
  *baud = PtzBaudValue(m_baud->currentIndex());
}

CComboBoxXP* CDlgPTZ::Combo(int id) const {
  for (CComboBoxXP* c : {m_type, m_port, m_address, m_baud})
    if (kz::ui::GetControlId(c) == id) return c;
  return nullptr;
}

CKzPngButton* CDlgPTZ::Button(int id) const {
  for (CKzPngButton* b : {m_close, m_ok, m_cancel})
    if (kz::ui::GetControlId(b) == id) return b;
  return nullptr;
}
