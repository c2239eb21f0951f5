// The road into a meeting: the join record, what the entry windows (login
// window, room list) and the per-meeting main window are asked to do by the
// meeting-entry controller (CJoinConfHander), and what they may call on it.
//
// Nothing here runs a nested event loop. A window is shown and returns at
// once; what the user does reaches the controller as a call on the GUI thread.
// Every pointer the controller holds may be null (a window not built): the
// controller then logs and goes on as if the window had been dismissed.
#pragma once

#include <QString>
#include <cstddef>
#include <functional>

#include "components/ds/DsManager.h"
#include "platform/core/WinTypes.h"

class QScreen;

// The join record: what the command line or the login page gives the entry.
// Natural alignment, 720 bytes; every text is zero-terminated and zero after
// its terminator (the record is zero-filled before it is written).
struct ST_LOGIN_INFO {
  BYTE byLoginType = 0;          // 0 account, 1 by number, 2 by number with password, 5 guest
  char16_t szServer[260] = {};   // data-server address(es), ";"-separated; command line only
  char16_t szUserName[64] = {};  // account name or nickname
  char16_t szPassword[32] = {};  // account or meeting password, at most 31 characters
  int nMeetingNumber = 0;        // 0 when none
};
static_assert(sizeof(ST_LOGIN_INFO) == 720);
static_assert(offsetof(ST_LOGIN_INFO, szServer) == 2);
static_assert(offsetof(ST_LOGIN_INFO, szUserName) == 522);
static_assert(offsetof(ST_LOGIN_INFO, szPassword) == 650);
static_assert(offsetof(ST_LOGIN_INFO, nMeetingNumber) == 716);

// Login types of the join record.
constexpr BYTE LOGIN_TYPE_ACCOUNT = 0;
constexpr BYTE LOGIN_TYPE_NUMBER = 1;
constexpr BYTE LOGIN_TYPE_NUMBER_PASSWORD = 2;
constexpr BYTE LOGIN_TYPE_GUEST = 5;

namespace kz::views {

// What the entry windows call on the controller (GUI thread unless said).
class IEntryController {
 public:
  virtual ~IEntryController() = default;

  // The login page hands over the record it built: (0, record, empty text).
  virtual void SetParam(int commandLine, const ST_LOGIN_INFO& record, const QString& password) = 0;
  // Chooses a data server among the ";"-separated addresses (the first that
  // answers on port). Blocks: call it from a worker thread only, while no
  // other request of the controller runs. Nonzero when one was chosen.
  virtual int ConnectDataServer(const QString& servers, int port) = 0;
  // The same on the controller's own worker; done(result) on the GUI thread.
  virtual void ConnectDataServerAsync(const QString& servers, int port, std::function<void(int)> done) = 0;
  // Fetches the room list (on a worker) with the record and the chosen data
  // server. Success (done(1)): the login window and the list are ended and the
  // controller goes on by itself (enters the only or matching room, or shows
  // the list). Failure: the error box has been shown and closed, then done(0);
  // the login page enables its fields again.
  virtual void ShowConfListDlg(std::function<void(int)> done) = 0;
  // The room of that number in the last fetched list (selects it); null if none.
  virtual const ST_CONF_ROOM* FindRoom(int roomNumber) = 0;
  // Enters the selected room (the list calls FindRoom first). done(1) when
  // the entry ran to its end, done(-1) when it failed or was cancelled (the
  // list stays open).
  virtual void EnterRoom(std::function<void(int)> done) = 0;
  // The list's logout button: the login window comes back and the list is
  // ended (CancelDlg). Declined while a room is entered: the list stays.
  virtual void LogoutToLogin() = 0;
  // After a meeting: the list again with the rooms of the last request.
  virtual void ShowConfListAgain() = 0;
  // The user closed an entry window: the program ends in order.
  virtual void CloseStartup() = 0;
  // The screen on which the entry windows and the meeting window are placed.
  virtual void SetMonitor(QScreen* screen) = 0;
  virtual QScreen* GetMonitor() const = 0;
  // The controller's copy of the join record.
  virtual const ST_LOGIN_INFO& GetLoginInfo() const = 0;
  // A data-server or conference request of the controller is running.
  virtual bool IsBusy() const = 0;
};

// The login window (CDlgLogin).
class ILoginView {
 public:
  virtual ~ILoginView() = default;
  virtual void SetHandler(IEntryController* controller) = 0;
  // Shows the window (a new run of it); returns at once.
  virtual void ShowLogin() = 0;
  // Shows the window again after an entry that failed: the input page as the
  // user left it (the same mode, what he typed), its fields enabled.
  virtual void ShowLoginAgain() = 0;
  // Ends the window as its OK does (the login went through).
  virtual void EndLogin() = 0;
  // The window is on screen.
  virtual bool HasWindow() const = 0;
};

// The meeting-room list (CDlgConfList).
class IConfListView {
 public:
  virtual ~IConfListView() = default;
  virtual void SetHandler(IEntryController* controller) = 0;
  // Before every showing: the rooms (owned by the controller, valid until the
  // next SetRooms), their count and the user name of the record.
  virtual void SetRooms(const ST_CONF_ROOM* rooms, int count, const QString& userName) = 0;
  // Shows the list; returns at once. A room click calls FindRoom and
  // EnterRoom; the logout button calls LogoutToLogin (the list stays on the
  // screen until the controller ends it); the close button calls CloseStartup.
  virtual void ShowList() = 0;
  // Ends the list (a room was entered).
  virtual void CancelDlg() = 0;
  virtual bool HasWindow() const = 0;
  // The list on the screen takes the rooms of the last SetRooms (a refresh):
  // its rows are made again; the search and the window's place stay.
  virtual void UpdateRooms() = 0;
};

// Route dialog answers.
constexpr int ROUTE_NEXT = 1;   // a route was chosen (its index is given)
constexpr int ROUTE_BACK = 2;   // back to the room list
constexpr int ROUTE_CLOSE = 3;  // the close button: the program ends

// The boxes the controller shows on the way in. Each returns at once and
// calls its callback on the GUI thread when the box has closed.
class IEntryPrompts {
 public:
  virtual ~IEntryPrompts() = default;
  // Message box of the program: title text 1, topmost; answer IDOK/IDCANCEL.
  virtual void PopMsg(const QString& text, int type, std::function<void(int)> onClosed) = 0;
  // The meeting-password prompt; IDOK with the accepted password, else IDCANCEL.
  virtual void AskMeetingPassword(std::function<void(int result, const QString& password)> onClosed) = 0;
  // The route dialog over the records (copied by the callee); onClosed gets a
  // ROUTE_ answer and, for ROUTE_NEXT, the chosen record's index.
  virtual void ShowRoutes(const ST_SERVER_ITEM* items, int count,
                          std::function<void(int answer, int index)> onClosed) = 0;
  // Takes the route dialog off the screen without an answer.
  virtual void EndRoutes() = 0;
};

// The seam to the per-meeting main window (CKZClientDlg). The conference
// controller (XMainFrame) is logged in when OpenMeetingWindow is called.
class IMeetingWindowSeam {
 public:
  virtual ~IMeetingWindowSeam() = default;
  // Creates the meeting window on that screen (null: the primary one), wires
  // it to the conference controller and shows it. onClosed runs once on the
  // GUI thread after the window has closed and gone (its close sequence
  // done). false when no window could be made (onClosed is then not called).
  virtual bool OpenMeetingWindow(QScreen* screen, std::function<void()> onClosed) = 0;
  virtual bool HasMeetingWindow() const = 0;
  // Program shut-down: the window goes without asking (onClosed not called).
  virtual void DestroyMeetingWindow() = 0;
};

}  // namespace kz::views
