// The meeting-entry controller: login window, room list from the data server,
// entering a room (passwords, server records, conference login), the route
// dialog, the update question and the way back to the list after a meeting.
//
// A flat state machine on the GUI thread: every window is shown without a
// nested loop and answers through a callback; the data-server requests and
// the conference login run on one worker thread at a time, and their results
// come back as queued calls. While a request runs, the GUI thread touches
// neither the data-server client nor the conference controller.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/LazyModule.h"
#include "views/EntryViews.h"

class XMainFrame;

namespace kz::app {

// The message a failed room-list request or conference login shows: the text
// number for a result code (kind: the login type for the room list, -1 for the
// conference login). 4096 formats minutes and seconds with FormatLangText.
int LoginErrorTextId(int code, int kind);
QString LoginErrorText(int code, WORD seconds, int kind);

class CJoinConfHander : public QObject, public kz::views::IEntryController {
  Q_OBJECT
 public:
  enum class State { Idle, Login, Fetching, Picking, Entering, InMeeting, Ended };

  struct Windows {
    kz::views::ILoginView* login = nullptr;
    kz::views::IConfListView* list = nullptr;
    kz::views::IEntryPrompts* prompts = nullptr;
    kz::views::IMeetingWindowSeam* meeting = nullptr;
  };
  using DsFactory = IDsManager* (*)();
  using DsRelease = void (*)(IDsManager*);

  // frame: the conference controller (not owned). create/release: the
  // data-server client's factory (null: JV_CreateDsManager).
  CJoinConfHander(XMainFrame* frame, Windows windows, DsFactory create = nullptr,
                  DsRelease release = nullptr);
  ~CJoinConfHander() override;

  // The data-server port of a command-line entry (8875 unless set before
  // SetParam).
  void SetCommandLinePort(int port) { m_nCommandLinePort = port; }
  // Called once the program should end (the route dialog's close button, the
  // entry windows' close buttons); the start-up host quits its loop here.
  void SetQuitHandler(std::function<void()> quit) { m_quit = std::move(quit); }

  // Begins the road: the login window, or the room list of the command line.
  void Start();

  // --- IEntryController --------------------------------------------------
  void SetParam(int commandLine, const ST_LOGIN_INFO& record, const QString& password) override;
  int ConnectDataServer(const QString& servers, int port) override;
  void ConnectDataServerAsync(const QString& servers, int port, std::function<void(int)> done) override;
  void ShowConfListDlg(std::function<void(int)> done) override;
  const ST_CONF_ROOM* FindRoom(int roomNumber) override;
  void EnterRoom(std::function<void(int)> done) override;
  void LogoutToLogin() override;
  void ShowConfListAgain() override;
  void CloseStartup() override;
  void SetMonitor(QScreen* screen) override { m_screen = screen; }
  QScreen* GetMonitor() const override { return m_screen; }
  const ST_LOGIN_INFO& GetLoginInfo() const override { return m_record; }
  bool IsBusy() const override { return m_bBusy; }

  // --- read by tests and the program ------------------------------------------
  State GetState() const { return m_state; }
  const std::vector<ST_CONF_ROOM>& Rooms() const { return m_rooms; }
  const std::vector<ST_SERVER_ITEM>& ServerItems() const { return m_servers; }
  int IsInMeeting() const { return m_bInMeeting; }
  int IsUpdateStarted() const { return m_bUpdateStarted; }
  int GetConfID() const { return m_nConfID; }
  int GetDsPort() const { return m_nDsPort; }
  const QString& GetDsServer() const { return m_strSvrDs; }
  // Frees the rooms, forgets the server records and destroys the client.
  void Release();

 private:
  struct RoomsAnswer {
    int result = 0;
    std::vector<ST_CONF_ROOM> rooms;
  };
  // One request for the room list: taken on the GUI thread, asked on the
  // worker thread.
  struct RoomsRequest {
    IDsManager* ds = nullptr;
    std::string server, name, password;
    int port = 0, number = 0, type = 0;
    RoomsAnswer Ask() const;
  };
  RoomsRequest MakeRoomsRequest() const;
  struct LoginData {
    QString name;
    QString password;
    int type = 0;
    bool digest = false;
  };

  // Runs work on the worker thread, then then(result) on the GUI thread.
  template <typename R>
  void RunWorker(std::function<R()> work, std::function<void(R)> then);
  // Ends the worker's data-server request or conference login at once and
  // drops its result.
  void DropWorker();

  void SetState(State s);
  void SetHandlers();
  void ShowLogin();
  void ShowList();
  void PickRoom();
  void BackToLogin();
  void CloseDialogs(int level);
  void GetConfRooms(std::function<void(bool)> done);
  // Asks for the rooms once more while the list is shown; the answer renews
  // the list, a failure leaves it without a box.
  void RefreshRooms();
  void ContinueEntry(const LoginData& login, std::function<void(int)> done);
  void EnterWithRecords(std::function<void(int)> done);
  void EnterWithRecord(int index, std::function<void(bool)> done);
  void LoginConfServer(std::function<void()> done);
  void OpenMeetingWindow();
  // The entry failed: back to the login window when the user logged in by
  // hand, had a single room and no update is under way (returns true);
  // otherwise false and the caller shows the list.
  bool FallBackToLogin();
  void PromptUpdate(std::function<void()> done);
  void ShowLoginError(int code, WORD seconds, int kind, std::function<void()> done);
  void PopMsg(const QString& text, int type, std::function<void(int)> onClosed);
  void OnRouteAnswer(int answer, int index);

  XMainFrame* m_pFrame = nullptr;
  Windows m_wnd;
  DsRelease m_dsRelease = nullptr;
  std::function<void()> m_quit;

  State m_state = State::Idle;
  std::vector<ST_CONF_ROOM> m_rooms;
  int m_bUpdateStarted = 0;
  std::string m_secretPassword;  // GBK; empty unless the command line marked it secret
  QScreen* m_screen = nullptr;
  int m_nDsPort = 0;
  int m_nCommandLinePort = DS_DEFAULT_PORT;
  QString m_strSvrDs;
  IDsManager* m_pDs = nullptr;
  ST_LOGIN_INFO m_record{};
  int m_bCommandLine = 0;
  int m_nSelected = -1;  // index into m_rooms
  int m_nConfID = 0;
  std::vector<ST_SERVER_ITEM> m_servers;
  int m_bInMeeting = 0;

  bool m_bBusy = false;
  bool m_bRefreshing = false;  // the worker runs RefreshRooms
  unsigned m_nWorkerRun = 0;   // the run whose result is awaited
  std::thread m_worker;
  // The libraries of a meeting, opened off the GUI thread from the first
  // submitted login (or the command line's join) on.
  std::unique_ptr<kz::module::BackgroundLoad> m_meetingLibraries;
  void PrepareForMeeting();
};

}  // namespace kz::app
