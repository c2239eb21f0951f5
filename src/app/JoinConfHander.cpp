#include "app/JoinConfHander.h"

#include <QMetaObject>
#include <QPointer>
#include <algorithm>
#include <cstring>

#include "Common/ConfigManger.h"
#include "Common/MD5.h"
#include "Common/StringConvert.h"
#include "Common/Utility.h"
#include "app/ProcessTrim.h"
#include "app/UpdateHandoff.h"
#include "components/cs/CsManager.h"
#include "components/media/MeetingLibraries.h"
#include "conference/MainFrame.h"
#include "platform/core/Log.h"
#include "platform/widgets/WndBase.h"

namespace kz::app {

namespace {

QString Wide(const char16_t* text) {
  return QString::fromUtf16(text);
}

// GBK text of at most 63 bytes, never ending in half a character.
std::string Gbk63(const QString& text) {
  CStringConvert conv;
  char field[64] = {};
  CopyGBK(field, sizeof(field), conv.CStringToGBK(text));
  return field;
}

QString FromGbk(const char* field, std::size_t size) {
  CStringConvert conv;
  return conv.GBKToCString(field, size);
}

const char* StateName(CJoinConfHander::State s) {
  static const char* const kNames[] = {"idle",     "login",      "fetching", "picking",
                                       "entering", "in meeting", "ended"};
  return kNames[static_cast<int>(s)];
}

}  // namespace

int LoginErrorTextId(int code, int kind) {
  static const struct {
    int code;
    int text;
  } kTable[] = {
      {-1, LANG_ID(1864)},    {-2, LANG_ID(1831)},    {4096, LANG_ID(3130)},  {4098, LANG_ID(1765)},
      {4100, LANG_ID(1768)},  {4102, LANG_ID(1771)},  {4104, LANG_ID(1774)},  {4106, LANG_ID(1948)},
      {4114, LANG_ID(1777)},  {4116, LANG_ID(1780)},  {4118, LANG_ID(1783)},  {4120, LANG_ID(1786)},
      {4150, LANG_ID(970)},   {32769, LANG_ID(1789)}, {32770, LANG_ID(1792)}, {32771, LANG_ID(1795)},
      {32773, LANG_ID(1798)}, {32777, LANG_ID(1804)}, {32779, LANG_ID(1807)}, {32781, LANG_ID(1810)},
      {32783, LANG_ID(1813)}, {32785, LANG_ID(1816)}, {32787, LANG_ID(1951)}, {32789, LANG_ID(1804)},
      {32791, LANG_ID(2608)},
  };
  // A wrong password on a join by number with password reads as such.
  if (code == 32775) return kind == LOGIN_TYPE_NUMBER_PASSWORD ? LANG_ID(1948) : LANG_ID(1801);
  for (const auto& row : kTable)
    if (row.code == code) return row.text;
  return LANG_ID(1819);
}

QString LoginErrorText(int code, WORD seconds, int kind) {
  const int id = LoginErrorTextId(code, kind);
  if (code == 4096) return FormatLangText(id, {QString::number(seconds / 60), QString::number(seconds % 60)});
  // Texts are never used as formats: a "%" in one stays as it is.
  return GetLangText(static_cast<UINT>(id));
}

CJoinConfHander::CJoinConfHander(XMainFrame* frame, Windows windows, DsFactory create, DsRelease release)
    : m_pFrame(frame), m_wnd(windows), m_dsRelease(release ? release : &JV_DestroyDsManager) {
  m_pDs = create ? create() : JV_CreateDsManager();
}

CJoinConfHander::~CJoinConfHander() {
  // The program ends now, not when a silent server's time limit has passed
  // (the data server's request or the conference login); a result still
  // queued is dropped with this object.
  DropWorker();
  Release();
}

void CJoinConfHander::DropWorker() {
  if (m_worker.joinable()) {
    // Whichever the worker waits on: a data-server request or the conference
    // login. A meeting already entered keeps its connection.
    if (m_pDs != nullptr) m_pDs->AbortRequests(true);
    if (m_pFrame != nullptr) m_pFrame->AbortLoginCS(true);
    m_worker.join();
    if (m_pFrame != nullptr) m_pFrame->AbortLoginCS(false);
    if (m_pDs != nullptr) m_pDs->AbortRequests(false);
  }
  ++m_nWorkerRun;
  m_bBusy = false;
  m_bRefreshing = false;
}

void CJoinConfHander::Release() {
  m_rooms.clear();
  m_nSelected = -1;
  m_servers.clear();
  if (m_pDs != nullptr && !m_bBusy) {
    m_dsRelease(m_pDs);
    m_pDs = nullptr;
  }
}

template <typename R>
void CJoinConfHander::RunWorker(std::function<R()> work, std::function<void(R)> then) {
  if (m_worker.joinable()) m_worker.join();
  m_bBusy = true;
  const unsigned run = ++m_nWorkerRun;
  m_worker = std::thread([work = std::move(work), then = std::move(then), this, run]() mutable {
    R result = work();
    // Queued on the GUI thread; dropped when the controller is gone or the
    // run was dropped (DropWorker).
    QMetaObject::invokeMethod(
        this,
        [this, run, then = std::move(then), result = std::move(result)]() mutable {
          if (run != m_nWorkerRun) return;
          m_bBusy = false;
          // The program is ending: nothing more is shown or entered.
          if (m_state == State::Ended) {
            Release();
            return;
          }
          then(std::move(result));
        },
        Qt::QueuedConnection);
  });
}

void CJoinConfHander::SetState(State s) {
  if (m_state == s) return;
  LOG_DEBUG("entry: %s -> %s", StateName(m_state), StateName(s));
  m_state = s;
}

void CJoinConfHander::SetHandlers() {
  if (m_wnd.login) m_wnd.login->SetHandler(this);
  if (m_wnd.list) m_wnd.list->SetHandler(this);
}

void CJoinConfHander::SetParam(int commandLine, const ST_LOGIN_INFO& record, const QString& password) {
  CStringConvert conv;
  m_secretPassword = password.isEmpty() ? std::string() : std::string(conv.CStringToGBK(password));
  m_bCommandLine = commandLine;
  m_record = record;
  if (commandLine != 0) {
    m_nDsPort = m_nCommandLinePort;
    m_strSvrDs = Wide(m_record.szServer);
  }
}

// Not at start-up: a login window left open keeps its memory. A submitted
// login is on its way to a meeting, whose window, camera start and recording
// must not open libraries or decode the skin's pictures on the GUI thread.
void CJoinConfHander::PrepareForMeeting() {
  if (!m_meetingLibraries)
    m_meetingLibraries = std::make_unique<kz::module::BackgroundLoad>(kz::media::MeetingLibraries());
  g_ConfigManger.WarmSkinImages();
  kz::app::ReserveHeapForMeeting();
}

void CJoinConfHander::Start() {
  SetHandlers();
  if (m_wnd.login && m_wnd.login->HasWindow()) m_wnd.login->EndLogin();
  if (m_bCommandLine != 0) {
    PrepareForMeeting();
    // The list is shown even when the request failed (with no rooms).
    SetState(State::Fetching);
    if (m_pDs != nullptr) {
      m_pDs->SetServer(Gbk63(m_strSvrDs).c_str(), 0, 0, m_nDsPort);
    }
    GetConfRooms([this](bool) { PickRoom(); });
  } else {
    ShowLogin();
  }
}

void CJoinConfHander::ShowLogin() {
  SetState(State::Login);
  if (m_wnd.login) {
    m_wnd.login->ShowLogin();
  } else {
    LOG_WARN("entry: no login window");
  }
}

void CJoinConfHander::ShowList() {
  SetState(State::Picking);
  if (m_wnd.list) {
    m_wnd.list->SetRooms(m_rooms.empty() ? nullptr : m_rooms.data(), static_cast<int>(m_rooms.size()),
                         Wide(m_record.szUserName));
    m_wnd.list->ShowList();
  } else {
    LOG_WARN("entry: no room list window");
  }
}

int CJoinConfHander::ConnectDataServer(const QString& servers, int port) {
  QStringList pieces;
  SplitString(servers, pieces, QStringLiteral(";"));
  std::vector<ST_DS_CANDIDATE> candidates(static_cast<std::size_t>(pieces.size()));
  CStringConvert conv;
  for (int i = 0; i < pieces.size(); ++i) {
    ST_DS_CANDIDATE& c = candidates[static_cast<std::size_t>(i)];
    const std::string piece = conv.CStringToGBK(pieces[i]);
    char resolved[128] = {};
    const char* address = piece.c_str();
    if (!IsIPAddress(address) && GetHostIP(address, resolved) != 0) address = resolved;
    // The field keeps its terminator: at most 15 bytes.
    std::memcpy(c.szAddress, address, std::min<std::size_t>(std::strlen(address), sizeof(c.szAddress) - 1));
    c.wPort = static_cast<WORD>(port);
  }
  if (m_pDs == nullptr || candidates.empty()) return 0;
  int chosen = -1;
  const int result = m_pDs->SelectServer(candidates.data(), static_cast<int>(candidates.size()), &chosen);
  if (result != 0 && chosen >= 0 && chosen < static_cast<int>(candidates.size())) {
    m_nDsPort = port;
    const ST_DS_CANDIDATE& c = candidates[static_cast<std::size_t>(chosen)];
    m_strSvrDs =
        QString::fromLatin1(c.szAddress, static_cast<int>(strnlen(c.szAddress, sizeof(c.szAddress))));
  }
  return result;
}

void CJoinConfHander::ConnectDataServerAsync(const QString& servers, int port,
                                             std::function<void(int)> done) {
  if (m_bBusy) {
    if (done) done(0);
    return;
  }
  PrepareForMeeting();
  RunWorker<int>([this, servers, port] { return ConnectDataServer(servers, port); },
                 [done = std::move(done)](int result) {
                   if (done) done(result);
                 });
}

CJoinConfHander::RoomsRequest CJoinConfHander::MakeRoomsRequest() const {
  RoomsRequest r;
  r.ds = m_pDs;
  r.server = Gbk63(m_strSvrDs);
  r.name = Gbk63(Wide(m_record.szUserName));
  // The secret form is what the servers take; otherwise the digest of the
  // whole password.
  CStringConvert conv;
  r.password = !m_secretPassword.empty() ? m_secretPassword
                                         : GetMD5String(conv.CStringToGBK(Wide(m_record.szPassword)));
  r.port = m_nDsPort;
  r.number = m_record.nMeetingNumber;
  r.type = m_record.byLoginType;
  return r;
}

CJoinConfHander::RoomsAnswer CJoinConfHander::RoomsRequest::Ask() const {
  RoomsAnswer answer;
  int count = 0;
  DWORD value = 0;
  const ST_CONF_ROOM* full = nullptr;
  const BYTE* shortRooms = nullptr;
  answer.result = ds->GetConfRooms(server.c_str(), port, number, name.c_str(), password.c_str(), type, &count,
                                   &value, &full, &shortRooms, 0);
  if (answer.result != 0 || count <= 0) return answer;
  answer.rooms.assign(static_cast<std::size_t>(count), ST_CONF_ROOM{});
  for (int i = 0; i < count; ++i) {
    BYTE* to = reinterpret_cast<BYTE*>(&answer.rooms[static_cast<std::size_t>(i)]);
    if (full != nullptr) {
      std::memcpy(to, full + i, sizeof(ST_CONF_ROOM));
    } else if (shortRooms != nullptr) {
      std::memcpy(to, shortRooms + static_cast<std::size_t>(i) * CONF_ROOM_SHORT_SIZE, CONF_ROOM_SHORT_SIZE);
    }
  }
  return answer;
}

void CJoinConfHander::GetConfRooms(std::function<void(bool)> done) {
  const QString userName = Wide(m_record.szUserName);
  LOG_DEBUG("CJoinConfHander::ShowConfListDlg confid=%d m_strSvrDs=%s szName=%s type=%d",
            m_record.nMeetingNumber, m_strSvrDs.toUtf8().constData(), userName.toUtf8().constData(),
            m_record.byLoginType);
  if (m_pDs == nullptr || m_bBusy) {
    ShowLoginError(-4, 0, m_record.byLoginType, [done] { done(false); });
    return;
  }
  const RoomsRequest request = MakeRoomsRequest();
  const int type = request.type;
  RunWorker<RoomsAnswer>(
      [request] {
        RoomsAnswer answer = request.Ask();
        if (answer.result != 0) {
          LOG_DEBUG("获取DS会议列表失败，发起第二次请求 ret:%d", answer.result);
          answer = request.Ask();
        }
        return answer;
      },
      [this, done = std::move(done), type](RoomsAnswer answer) {
        if (answer.result != 0) {
          LOG_WARN("从DS获取会议列表失败 ret:%d", answer.result);
          ShowLoginError(answer.result, 0, type, [done] { done(false); });
          return;
        }
        m_rooms = std::move(answer.rooms);
        m_nSelected = -1;
        done(true);
      });
}

void CJoinConfHander::ShowConfListDlg(std::function<void(int)> done) {
  if (m_bCommandLine != 0 && m_pDs != nullptr && !m_bBusy) {
    m_pDs->SetServer(Gbk63(m_strSvrDs).c_str(), 0, 0, m_nCommandLinePort);
  }
  SetState(State::Fetching);
  GetConfRooms([this, done = std::move(done)](bool ok) {
    if (!ok) {
      // The login page stays and enables its fields again.
      SetState(State::Login);
      if (done) done(0);
      return;
    }
    CloseDialogs(2);
    if (done) done(1);
    PickRoom();
  });
}

const ST_CONF_ROOM* CJoinConfHander::FindRoom(int roomNumber) {
  m_nSelected = -1;
  for (std::size_t i = 0; i < m_rooms.size(); ++i) {
    if (m_rooms[i].dwRoomID == static_cast<DWORD>(roomNumber)) {
      m_nSelected = static_cast<int>(i);
      return &m_rooms[i];
    }
  }
  return nullptr;
}

void CJoinConfHander::PickRoom() {
  if (m_rooms.size() == 1 && m_record.byLoginType == LOGIN_TYPE_ACCOUNT) {
    m_record.nMeetingNumber = static_cast<int>(m_rooms.front().dwRoomID);
  }
  if (m_wnd.list) {
    m_wnd.list->SetRooms(m_rooms.empty() ? nullptr : m_rooms.data(), static_cast<int>(m_rooms.size()),
                         Wide(m_record.szUserName));
  }
  if (FindRoom(m_record.nMeetingNumber) != nullptr) {
    EnterRoom([this](int result) {
      // A failed automatic entry shows the list: the hidden host alone would
      // leave the user nothing to click.
      if (result != 1) ShowList();
    });
    return;
  }
  ShowList();
}

void CJoinConfHander::BackToLogin() {
  SetHandlers();
  if (m_wnd.login && m_wnd.login->HasWindow()) m_wnd.login->EndLogin();
  ShowLogin();
  // The list goes once the login window stands in its place.
  if (m_wnd.list && m_wnd.list->HasWindow()) m_wnd.list->CancelDlg();
}

void CJoinConfHander::LogoutToLogin() {
  // A room being entered keeps the list, as a second click on a room does:
  // the entry's answer (the meeting, or its failure told over the list)
  // comes to the window the user still sees.
  if (m_state == State::Entering || (m_bBusy && !m_bRefreshing)) {
    LOG_INFO("entry: logout declined while a room is entered; the list stays");
    return;
  }
  // The refresh of the list does not hold the logout up: its answer is
  // dropped outside the list.
  if (m_bRefreshing) DropWorker();
  BackToLogin();
}

void CJoinConfHander::ShowConfListAgain() {
  m_bInMeeting = 0;
  if (m_wnd.list && m_wnd.list->HasWindow()) m_wnd.list->CancelDlg();
  // The list comes back at once with the rooms of the last answer: a service
  // that does not answer must not leave the user without a window. Who is
  // present where changed while I was in the meeting, so the rooms are then
  // asked for again.
  ShowList();
  RefreshRooms();
}

void CJoinConfHander::RefreshRooms() {
  if (m_pDs == nullptr || m_bBusy) return;
  const RoomsRequest request = MakeRoomsRequest();
  m_bRefreshing = true;
  // One request: nobody waits for it, and the list already stands.
  RunWorker<RoomsAnswer>([request] { return request.Ask(); },
                         [this](RoomsAnswer answer) {
                           m_bRefreshing = false;
                           // A failure or no answer leaves the list as it is: the user did not
                           // ask for this request.
                           if (answer.result != 0) {
                             LOG_INFO("room list refresh after the meeting failed (%d); the list stays",
                                      answer.result);
                             return;
                           }
                           if (m_state != State::Picking || !m_wnd.list || !m_wnd.list->HasWindow()) return;
                           m_rooms = std::move(answer.rooms);
                           m_nSelected = -1;
                           m_wnd.list->SetRooms(m_rooms.empty() ? nullptr : m_rooms.data(),
                                                static_cast<int>(m_rooms.size()), Wide(m_record.szUserName));
                           m_wnd.list->UpdateRooms();
                         });
}

void CJoinConfHander::CloseDialogs(int level) {
  if (m_wnd.login && m_wnd.login->HasWindow()) m_wnd.login->EndLogin();
  if (level == 1) return;
  if (m_wnd.list && m_wnd.list->HasWindow()) m_wnd.list->CancelDlg();
  if (level == 2) return;
  if (m_wnd.prompts) m_wnd.prompts->EndRoutes();
}

void CJoinConfHander::CloseStartup() {
  SetState(State::Ended);
  if (m_wnd.meeting && m_wnd.meeting->HasMeetingWindow()) m_wnd.meeting->DestroyMeetingWindow();
  Release();
  if (m_quit) m_quit();
}

void CJoinConfHander::EnterRoom(std::function<void(int)> done) {
  LOG_DEBUG("进入会议室开始");
  // The click does not wait for the refresh of the list (the data-server
  // client takes one request at a time, and a silent server would hold the
  // click for the refresh's whole time limit first): the refresh is dropped
  // and the room entered from the rows it was clicked in.
  if (m_bRefreshing && m_state == State::Picking) {
    LOG_INFO("entry: the refresh of the list is dropped for the click");
    DropWorker();
  }
  if (m_nSelected < 0 || m_nSelected >= static_cast<int>(m_rooms.size()) || m_bBusy ||
      m_state == State::Entering) {
    if (done) done(-1);
    return;
  }
  const State before = m_state;
  SetState(State::Entering);
  // Whatever ends the entry, a -1 leaves the controller where it was.
  auto finish = [this, before, done = std::move(done)](int result) {
    if (result != 1 && m_state == State::Entering)
      SetState(before == State::Entering ? State::Picking : before);
    if (done) done(result);
  };
  const ST_CONF_ROOM& room = m_rooms[static_cast<std::size_t>(m_nSelected)];
  m_nConfID = static_cast<int>(room.dwRoomID);
  const QString userName = Wide(m_record.szUserName);
  const QString recordPassword = Wide(m_record.szPassword);

  LoginData login;
  if (room.byBound == 1) {
    m_nConfID = static_cast<int>(room.dwBoundConfID);
    const QString boundName = FromGbk(room.szBoundName, sizeof(room.szBoundName));
    login.name = (m_record.byLoginType == LOGIN_TYPE_ACCOUNT && !boundName.isEmpty()) ? boundName : userName;
    login.password = FromGbk(room.szBoundPassword, sizeof(room.szBoundPassword));
    login.type = LOGIN_TYPE_NUMBER_PASSWORD;
    ContinueEntry(login, std::move(finish));
    return;
  }
  login.name = userName;
  login.password = recordPassword;
  // The command line's secret form stands in for the record's password.
  login.digest = !m_secretPassword.empty();
  if (login.digest) login.password = QString::fromLatin1(m_secretPassword.c_str());
  switch (m_record.byLoginType) {
    case LOGIN_TYPE_NUMBER_PASSWORD:
      login.type = LOGIN_TYPE_NUMBER_PASSWORD;
      break;
    case LOGIN_TYPE_NUMBER:
    case LOGIN_TYPE_GUEST:
      if (room.byPasswordFree != 0) {
        login.type = LOGIN_TYPE_NUMBER;
        break;
      }
      if (m_wnd.prompts == nullptr) {
        finish(-1);
        return;
      }
      m_wnd.prompts->AskMeetingPassword(
          [this, login, finish = std::move(finish)](int result, const QString& password) mutable {
            if (result != IDOK) {
              finish(-1);
              return;
            }
            login.password = password;
            login.digest = false;
            login.type = LOGIN_TYPE_NUMBER_PASSWORD;
            ContinueEntry(login, std::move(finish));
          });
      return;
    default:
      login.type = LOGIN_TYPE_ACCOUNT;
      break;
  }
  ContinueEntry(login, std::move(finish));
}

void CJoinConfHander::ContinueEntry(const LoginData& login, std::function<void(int)> done) {
  if (m_pFrame != nullptr) m_pFrame->SetLoginInfo(login.name, login.password, login.type, login.digest);
  m_servers.clear();
  if (m_pDs == nullptr) {
    done(-1);
    return;
  }
  const ST_CONF_ROOM& room = m_rooms[static_cast<std::size_t>(m_nSelected)];
  const int roomNumber = static_cast<int>(room.dwRoomID);
  const std::string server = Gbk63(m_strSvrDs);
  const std::string name = Gbk63(Wide(m_record.szUserName));
  const std::string password = Gbk63(Wide(m_record.szPassword));
  IDsManager* ds = m_pDs;
  using Records = std::pair<int, std::vector<ST_SERVER_ITEM>>;
  RunWorker<Records>(
      [=] {
        const ST_SERVER_ITEM* items = nullptr;
        int count = 0;
        Records answer;
        answer.first =
            ds->GetServerList(server.c_str(), &items, &count, roomNumber, name.c_str(), password.c_str(), 2);
        if (answer.first == 0 && items != nullptr && count > 0) answer.second.assign(items, items + count);
        return answer;
      },
      [this, done = std::move(done)](Records answer) {
        if (answer.first != 0) {
          LOG_WARN("entry: no server records for room %d (result %d)", m_nConfID, answer.first);
          // Told like a refused login: a data server that cannot be reached
          // reads as a failed connection, not as a click that did nothing.
          ShowLoginError(answer.first, 0, -1, [done] { done(-1); });
          return;
        }
        m_servers = std::move(answer.second);
        EnterWithRecords(std::move(done));
      });
}

bool CJoinConfHander::FallBackToLogin() {
  if (m_rooms.size() != 1 || m_bCommandLine != 0 || m_bUpdateStarted != 0) return false;
  CloseDialogs(3);
  SetHandlers();
  SetState(State::Login);
  // The page the user came from, with what he typed: a refused entry (a
  // wrong meeting password) is mended there, not typed again.
  if (m_wnd.login) {
    m_wnd.login->ShowLoginAgain();
  } else {
    LOG_WARN("entry: no login window");
  }
  return true;
}

void CJoinConfHander::EnterWithRecords(std::function<void(int)> done) {
  const std::size_t count = m_servers.size();
  if (count == 0) {
    PopMsg(GetLangText(43), 0, [this, done = std::move(done)](int) { done(FallBackToLogin() ? 1 : -1); });
    return;
  }
  if (count == 1) {
    EnterWithRecord(0, [this, done = std::move(done)](bool in) {
      if (in) {
        CloseDialogs(3);
        done(1);
        return;
      }
      done(FallBackToLogin() ? 1 : -1);
    });
    return;
  }
  CloseDialogs(3);
  SetState(State::Entering);
  if (m_wnd.prompts == nullptr) {
    // No route dialog to ask: the first route.
    OnRouteAnswer(kz::views::ROUTE_NEXT, 0);
  } else {
    m_wnd.prompts->ShowRoutes(m_servers.data(), static_cast<int>(count),
                              [this](int answer, int index) { OnRouteAnswer(answer, index); });
  }
  done(1);
}

void CJoinConfHander::OnRouteAnswer(int answer, int index) {
  if (answer == kz::views::ROUTE_CLOSE) {
    LOG_INFO("entry: the route dialog closed; the program ends%s", m_bBusy ? ", its login abandoned" : "");
    CloseStartup();
    return;
  }
  if (answer == kz::views::ROUTE_NEXT && index >= 0 && index < static_cast<int>(m_servers.size())) {
    EnterWithRecord(index, [this](bool in) {
      // Not in: the list (or the login window) again, never only the hidden host.
      if (!in && !FallBackToLogin()) ShowList();
    });
    return;
  }
  // Back: the list at once with the rooms held, then asked for again; a
  // data server that does not answer must not leave the user without a
  // window while the request waits.
  ShowList();
  RefreshRooms();
}

void CJoinConfHander::EnterWithRecord(int index, std::function<void(bool)> done) {
  if (m_pFrame != nullptr) m_pFrame->SetServerInfo(&m_servers[static_cast<std::size_t>(index)]);
  LoginConfServer([this, done = std::move(done)] { done(m_bInMeeting != 0); });
}

void CJoinConfHander::LoginConfServer(std::function<void()> done) {
  if (m_pFrame == nullptr) {
    done();
    return;
  }
  LOG_DEBUG("登陆CS服务器 IP=%.16s, ConfID=%d", m_pFrame->GetServerInfo().szCsAddress, m_nConfID);
  XMainFrame* frame = m_pFrame;
  const int confId = m_nConfID;
  using Answer = std::pair<int, WORD>;
  // The login blocks on the network; no meeting window exists yet, so nothing
  // else uses the conference controller meanwhile.
  RunWorker<Answer>(
      [frame, confId] {
        WORD seconds = 0;
        const int r = frame->LoginCS(confId, &seconds, 0);
        // Here, not with the answer: a login dropped at the program's end
        // still says how it ended (an abort or its time limit).
        LOG_INFO("entry: conference login to room %d ended: %d", confId, r);
        return Answer{r, seconds};
      },
      [this, done = std::move(done)](Answer answer) {
        const int r = answer.first;
        // The route dialog held on the screen during the login goes now, after
        // the meeting window came or before the login's answer is told.
        if (r == 0) {
          m_bInMeeting = 1;
          OpenMeetingWindow();
          if (m_wnd.prompts) m_wnd.prompts->EndRoutes();
          done();
          return;
        }
        if (m_wnd.prompts) m_wnd.prompts->EndRoutes();
        if (r == -4) {
          PopMsg(GetLangText(1945), 22, [this, done](int result) {
            if (result != IDOK) {
              m_bInMeeting = 0;
              done();
              return;
            }
            m_bUpdateStarted = 1;
            PromptUpdate(done);
          });
          return;
        }
        LOG_DEBUG("登陆CS失败 ret=0x%x", r);
        ShowLoginError(r, answer.second, -1, done);
      });
}

void CJoinConfHander::OpenMeetingWindow() {
  SetState(State::InMeeting);
  LOG_INFO("entry: in meeting room %d", m_nConfID);
  if (m_wnd.meeting == nullptr) {
    LOG_WARN("entry: no meeting window; the meeting runs without one");
    return;
  }
  QPointer<CJoinConfHander> self(this);
  const kz::app::HeapReserveSpent reserve;
  const bool opened = m_wnd.meeting->OpenMeetingWindow(m_screen, [self] {
    if (self) self->ShowConfListAgain();
  });
  if (!opened) {
    // Without a window the meeting cannot be used or left: leave it again.
    LOG_WARN("entry: the meeting window could not be made; leaving room %d", m_nConfID);
    if (m_pFrame != nullptr) m_pFrame->LogoutCS();
    m_bInMeeting = 0;
  }
}

void CJoinConfHander::PromptUpdate(std::function<void()> done) {
  // Nothing is downloaded or started here (distribution packages update the
  // program): the instruction file is written and the user is told.
  const bool written = WriteUpgradeIni(g_ConfigManger.GetDataSaveDir());
  LOG_INFO("update required; instruction file %s, no updater started", written ? "written" : "not written");
  PopMsg(GetLangText(1822), 0, [this, done = std::move(done)](int) {
    m_bInMeeting = 0;
    done();
  });
}

void CJoinConfHander::ShowLoginError(int code, WORD seconds, int kind, std::function<void()> done) {
  PopMsg(LoginErrorText(code, seconds, kind), 0, [done = std::move(done)](int) { done(); });
}

void CJoinConfHander::PopMsg(const QString& text, int type, std::function<void(int)> onClosed) {
  if (m_wnd.prompts == nullptr) {
    LOG_WARN("entry: %s", text.toUtf8().constData());
    onClosed(IDCANCEL);
    return;
  }
  m_wnd.prompts->PopMsg(text, type, std::move(onClosed));
}

}  // namespace kz::app
