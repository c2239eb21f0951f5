#include "ui/ButtonCheck.h"

#include <QMouseEvent>

#include "ui/ParentNotify.h"
#include "ui/UiHost.h"
#include "ui/UiMessages.h"

using kz::ui::GetControlId;
using kz::ui::UiHost;

namespace {
kz::CMessageTarget* StatusBar() {
  return UiHost().statusBar ? UiHost().statusBar() : nullptr;
}
kz::CMessageTarget* DocPageTab() {
  return UiHost().docPageTab ? UiHost().docPageTab() : nullptr;
}
}  // namespace

CButtonCheck::CButtonCheck(QWidget* parent, int nID) : QAbstractButton(parent) {
  kz::ui::SetControlId(this, nID);
  setFocusPolicy(Qt::NoFocus);
}

void CButtonCheck::SetWindowText(const QString& text) {
  m_bChanged = 1;
  setText(text);
}

BOOL CButtonCheck::EnableWindow(BOOL bEnable) {
  m_bChanged = 1;
  const BOOL wasDisabled = !isEnabled();
  setEnabled(bEnable != 0);
  return wasDisabled;
}

BOOL CButtonCheck::ShowWindow(int nCmdShow) {
  m_bChanged = 1;
  const BOOL wasVisible = !isHidden();
  setVisible(nCmdShow != 0);
  return wasVisible;
}

CButtonCheck* CButtonCheck::SetCheck(BYTE bCheck) {
  if (bCheck != m_bChecked) {
    m_bChanged = 1;
    m_bChecked = bCheck;
  }
  return this;
}

CButtonCheck* CButtonCheck::SetCheckMode() {
  m_bCheckMode = 1;
  return this;
}

CButtonCheck* CButtonCheck::SetClickReport() {
  m_bClickReport = 1;
  return this;
}

CButtonCheck* CButtonCheck::SetHoverReport(BYTE bReport) {
  m_bHoverReport = bReport;
  return this;
}

CButtonCheck* CButtonCheck::SetPressReport(BYTE bReport) {
  if (m_bPressReport != bReport) m_bPressReport = bReport;
  return this;
}

void CButtonCheck::ReportHover() {
  if (kz::CMessageTarget* parent = FindParentTarget(this))
    parent->SendMessage(WM_BUTTONCHECK_HOVER, static_cast<WPARAM>(GetControlId(this)), m_nItemValue);
}

void CButtonCheck::enterEvent(QEnterEvent* e) {
  // Qt tells a disabled widget of the pointer too; a disabled button reports
  // no hover, so that a menu or tool column does not act on it.
  if (m_bHoverReport && !m_bHover && isEnabled()) {
    m_bHover = 1;
    ReportHover();
  }
  QAbstractButton::enterEvent(e);
}

void CButtonCheck::leaveEvent(QEvent* e) {
  // Only an entry reported is left (a button disabled under the pointer
  // still reports that the pointer left it).
  if (m_bHoverReport && m_bHover) {
    m_bHover = 0;
    ReportHover();
  }
  QAbstractButton::leaveEvent(e);
}

void CButtonCheck::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) {
    if (m_bClickReport) {
      const bool ignored = !isEnabled() || (m_bCheckMode && m_bChecked);
      if (!ignored) {
        if (kz::CMessageTarget* parent = FindParentTarget(this))
          parent->PostMessage(WM_BUTTONCHECK_CLICK, static_cast<WPARAM>(GetControlId(this)), m_nItemValue);
      }
    } else if (m_bPressReport) {
      if (kz::CMessageTarget* bar = StatusBar()) bar->SendMessage(WM_BTN_DOWN, BUTTONCHECK_STATUSBAR_ID, 0);
    }
  }
  QAbstractButton::mousePressEvent(e);
}

void CButtonCheck::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && m_bPressReport) {
    if (kz::CMessageTarget* bar = StatusBar()) bar->SendMessage(WM_BTN_UP, BUTTONCHECK_STATUSBAR_ID, 0);
  }
  QAbstractButton::mouseReleaseEvent(e);
}

void CButtonCheck::mouseDoubleClickEvent(QMouseEvent* e) {
  // Only a checked entry in check mode takes a double click; for every other
  // entry the second press does nothing at all.
  if (!(m_bCheckMode && m_bChecked)) {
    e->accept();
    return;
  }
  if (e->button() == Qt::LeftButton && m_bClickReport) {
    if (kz::CMessageTarget* tab = DocPageTab()) tab->PostMessage(WM_DOCPAGE_BTN, 2, m_nItemValue);
  }
  // The button's own press handling, without this class's click report.
  QAbstractButton::mousePressEvent(e);
}
