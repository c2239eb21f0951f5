// The boxes of the meeting entry on the toolkit: message boxes, the meeting
// password prompt and the route dialog, each shown application-modal without
// a nested loop and answering through its callback.
#pragma once

#include <QPointer>
#include <memory>

#include "app/DlgChairPws.h"
#include "app/DlgTransSvr.h"
#include "ui/DlgPopMsg.h"
#include "views/EntryViews.h"

namespace kz::app {

class CEntryPrompts : public kz::views::IEntryPrompts {
 public:
  CEntryPrompts();
  ~CEntryPrompts() override;

  void PopMsg(const QString& text, int type, std::function<void(int)> onClosed) override;
  void AskMeetingPassword(std::function<void(int, const QString&)> onClosed) override;
  void ShowRoutes(const ST_SERVER_ITEM* items, int count, std::function<void(int, int)> onClosed) override;
  void EndRoutes() override;

  // The boxes on screen (tests answer them).
  CDlgPopMsg* CurrentMsg() const { return m_msg.data(); }
  CDlgChairPws* CurrentPassword() const { return m_password.data(); }
  CDlgTransSvr* Routes() const { return m_routes.get(); }

 private:
  QPointer<CDlgPopMsg> m_msg;
  QPointer<CDlgChairPws> m_password;
  std::unique_ptr<CDlgTransSvr> m_routes;
  std::function<void(int, int)> m_onRoute;
};

}  // namespace kz::app
