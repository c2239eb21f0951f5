// Fake entry windows for the meeting-entry controller: they write what they
// are asked into one event list and answer their boxes from a script, one
// event-loop turn later, as real windows would.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QTimer>
#include <deque>
#include <optional>

#include "platform/widgets/WndBase.h"
#include "views/EntryViews.h"

namespace fakes {

inline QString Str(const char16_t* s) {
  return QString::fromUtf16(s);
}

struct EntryFakes : kz::views::ILoginView,
                    kz::views::IEntryPrompts,
                    kz::views::IMeetingWindowSeam {
  QStringList events;
  // Scripted answers.
  std::deque<int> msgAnswers;               // default IDOK
  std::optional<QString> password;          // null: the prompt is cancelled
  std::deque<std::pair<int, int>> routes;   // default: next, first route
  bool openMeeting = true;

  bool loginShown = false, listShown = false, routesShown = false, meetingOpen = false;
  std::vector<DWORD> listRooms;
  std::function<void()> meetingClosed;
  kz::views::IEntryController* handler = nullptr;

  // ILoginView
  void SetHandler(kz::views::IEntryController* c) override { handler = c; }
  void ShowLogin() override {
    loginShown = true;
    events << "login";
  }
  void ShowLoginAgain() override {
    loginShown = true;
    events << "login.again";
  }
  void EndLogin() override {
    loginShown = false;
    events << "login.end";
  }
  bool HasWindow() const override { return loginShown; }

  // The list's part (ListView below forwards to it).
  void SetRooms(const ST_CONF_ROOM* rooms, int count, const QString&) {
    listRooms.clear();
    for (int i = 0; i < count; ++i) listRooms.push_back(DWORD{rooms[i].dwRoomID});  // packed: by value
  }
  void ShowList() {
    listShown = true;
    events << QStringLiteral("list(%1)").arg(listRooms.size());
  }
  void CancelDlg() {
    listShown = false;
    events << "list.end";
  }
  void UpdateRooms() { events << QStringLiteral("list.update(%1)").arg(listRooms.size()); }

  // IEntryPrompts
  void PopMsg(const QString& text, int type, std::function<void(int)> onClosed) override {
    events << QStringLiteral("msg[%1]:%2").arg(type).arg(text);
    int answer = IDOK;
    if (!msgAnswers.empty()) {
      answer = msgAnswers.front();
      msgAnswers.pop_front();
    }
    QTimer::singleShot(0, [onClosed, answer] { onClosed(answer); });
  }
  void AskMeetingPassword(std::function<void(int, const QString&)> onClosed) override {
    events << "password";
    const auto pw = password;
    QTimer::singleShot(0, [onClosed, pw] { onClosed(pw ? IDOK : IDCANCEL, pw.value_or(QString())); });
  }
  void ShowRoutes(const ST_SERVER_ITEM*, int count, std::function<void(int, int)> onClosed) override {
    routesShown = true;
    events << QStringLiteral("routes(%1)").arg(count);
    std::pair<int, int> answer{kz::views::ROUTE_NEXT, 0};
    if (!routes.empty()) {
      answer = routes.front();
      routes.pop_front();
    }
    QTimer::singleShot(0, [this, onClosed, answer] {
      // After next the dialog stays until the controller ends it.
      routesShown = answer.first == kz::views::ROUTE_NEXT;
      onClosed(answer.first, answer.second);
    });
  }
  void EndRoutes() override {
    if (routesShown) events << "routes.end";
    routesShown = false;
  }

  // IMeetingWindowSeam
  bool OpenMeetingWindow(QScreen*, std::function<void()> onClosed) override {
    events << (openMeeting ? "meeting" : "meeting.failed");
    if (!openMeeting) return false;
    meetingOpen = true;
    meetingClosed = std::move(onClosed);
    return true;
  }
  bool HasMeetingWindow() const override { return meetingOpen; }
  void DestroyMeetingWindow() override { meetingOpen = false; }
  // The user closes the meeting window.
  void CloseMeeting() {
    meetingOpen = false;
    events << "meeting.closed";
    if (meetingClosed) meetingClosed();
  }
};

// The list view over the same event list.
struct ListView : kz::views::IConfListView {
  explicit ListView(EntryFakes* f) : f(f) {}
  void SetHandler(kz::views::IEntryController* c) override { f->handler = c; }
  void SetRooms(const ST_CONF_ROOM* r, int n, const QString& u) override { f->SetRooms(r, n, u); }
  void ShowList() override { f->ShowList(); }
  void CancelDlg() override { f->CancelDlg(); }
  bool HasWindow() const override { return f->listShown; }
  void UpdateRooms() override { f->UpdateRooms(); }
  EntryFakes* f;
};

template <typename Pred>
bool WaitFor(Pred pred, int ms = 15000) {
  QElapsedTimer t;
  t.start();
  while (!pred()) {
    if (t.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

}  // namespace fakes
