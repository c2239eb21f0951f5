#include "app/EntryPrompts.h"

#include "Common/ConfigManger.h"
#include "app/DlgChairPws.h"
#include "app/DlgTransSvr.h"
#include "platform/core/Log.h"
#include "ui/DlgPopMsg.h"

namespace kz::app {

CEntryPrompts::CEntryPrompts() = default;

CEntryPrompts::~CEntryPrompts() {
  m_onRoute = nullptr;
  delete m_msg.data();
  delete m_password.data();
}

void CEntryPrompts::PopMsg(const QString& text, int type, std::function<void(int)> onClosed) {
  LOG_INFO("entry message: %s", text.toUtf8().constData());
  auto* box = new CDlgPopMsg(GetLangText(1), text, 0, type, nullptr, true);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::ApplicationModal);
  QObject::connect(box, &QDialog::finished, box, [onClosed = std::move(onClosed)](int result) {
    if (onClosed) onClosed(result);
  });
  m_msg = box;
  box->open();
}

void CEntryPrompts::AskMeetingPassword(std::function<void(int, const QString&)> onClosed) {
  auto* dlg = new CDlgChairPws(GetLangText(82), GetLangText(754), nullptr);
  dlg->setAttribute(Qt::WA_DeleteOnClose);
  dlg->setWindowModality(Qt::ApplicationModal);
  QObject::connect(dlg, &QDialog::finished, dlg, [dlg, onClosed = std::move(onClosed)](int result) {
    if (onClosed) onClosed(result, result == IDOK ? dlg->GetPassword() : QString());
  });
  m_password = dlg;
  dlg->open();
}

void CEntryPrompts::ShowRoutes(const ST_SERVER_ITEM* items, int count, std::function<void(int, int)> onClosed) {
  if (!m_routes) {
    m_routes = std::make_unique<CDlgTransSvr>();
    m_routes->setWindowModality(Qt::ApplicationModal);
    // After next the dialog stays, disabled, while the chosen route's login
    // runs (the controller ends it with EndRoutes): the user always has a
    // window, and its close abandons the login and ends the program.
    m_routes->SetHoldOnNext(true);
    QObject::connect(m_routes.get(), &CDlgTransSvr::RouteChosen, m_routes.get(), [this](int index) {
      LOG_INFO("route %d chosen; the route dialog stays, disabled, during its login", index);
      // The callback stays for a close during the login.
      auto answer = m_onRoute;
      if (answer) answer(kz::views::ROUTE_NEXT, index);
    });
    QObject::connect(m_routes.get(), &QDialog::finished, m_routes.get(), [this](int) {
      // The last answer of a showing; EndRoutes clears the callback first.
      auto answer = std::move(m_onRoute);
      m_onRoute = nullptr;
      if (answer) answer(m_routes->GetAnswer(), m_routes->GetChosen());
    });
  }
  m_onRoute = std::move(onClosed);
  m_routes->SetItems(items, count);
  m_routes->open();
  LOG_INFO("route dialog shown: %d routes", count);
}

void CEntryPrompts::EndRoutes() {
  if (!m_routes || !m_routes->isVisible()) return;
  m_onRoute = nullptr;
  m_routes->EndHold();
  m_routes->hide();
}

}  // namespace kz::app
