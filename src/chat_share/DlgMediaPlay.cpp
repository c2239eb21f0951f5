/*
 * Runs the media window of a meeting, where the leader plays and shares a file and the others
 * watch it. CDlgMediaPlay handles the window side: choosing a file, menus, timers, aspect and
 * painting. It hands playback and sharing to CMediaShareLogic, which reaches the meeting through
 * the IMediaShareHost built here. Window messages feed the logic, while pictures arrive in
 * PresentVideoFrame, are kept in m_frame and are drawn by paintEvent as long as a render is
 * attached. The player bar and the aspect list are separate top-level windows that this class
 * creates, places and deletes.
 */
#include "chat_share/DlgMediaPlay.h"

#include <QCursor>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include "Common/ConfigManger.h"
#include "Common/SkinStyle.h"
#include "components/media/MediaControl.h"
#include "conference/ConfManager.h"
#include "conference/MainFrame.h"
#include "media/MediaManager.h"
#include "platform/core/Log.h"
#include "ui/DlgPopMsg.h"
#include "ui/DlgPopSwitch.h"
#include "ui/WQMenu.h"

using namespace kz::share;

namespace {

double Scale() {
  return g_fExchangePW > 0 ? g_fExchangePW : 1.0;
}

QString FileFilter() {
  // Double semicolons separate the entries, and Qt takes the patterns of each from its last pair
  // of parentheses; the earlier ones are only label text.
  return QStringLiteral(
      "All Media Files (*.*) (*.wma *.flv *.wmv *.mp4 *.mkv *.avi *.qt *.mov *.mpg *.mpeg *.vob *.dat *.asf "
      "*.rm *.rmvb *.wav *.mpa *.mp2 *.mp3 *.au *.aif *.aiff *.snd *.mid *.midi *.rmi);;"
      "Video Files (*.mkv;*.wmv;*.avi; *.qt; *.mov; *.mpg; *.mpeg; *.vob; *.dat; *.asf; *.rm; *.rmvb) "
      "(*.avi *.qt *.mov *.wmv *.mpg *.mpeg *.vob *.dat *.asf *.rm *.rmvb);;"
      "Audio files (*.mkv;*.wav; *.mpa; *.mp2; *.mp3; *.au; *.aif; *.aiff; *.snd) "
      "(*.wav *.mpa *.mp2 *.mp3 *.au *.aif *.aiff *.snd);;"
      "MIDI Files (*.mkv;*.mid, *.midi, *.rmi) (*.mid *.midi *.rmi);;"
      "All Files (*.*) (*)");
}

QString ChooseByDialog(QWidget* owner) {
  // Cancelling gives an empty string, which StartMediaPlay takes as no choice.
  return QFileDialog::getOpenFileName(owner, GetLangText(2011).left(123), QString(), FileFilter());
}

// A message box that does not hold up the caller.
void ShowBox(QWidget* parent, UINT textId, int type) {
  auto* box = new CDlgPopMsg(GetLangText(1), GetLangText(textId), 0, type, parent, true);
  // open() returns at once and nobody keeps the pointer, so the box has to delete itself when it
  // closes.
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}

// The running meeting: the conference controller and the media device manager.
class CFrameMediaShareHost final : public IMediaShareHost {
 public:
  // The frame is held as a plain pointer and must outlive this host, but it may be null: the
  // queries then answer 0, false or null and the commands do nothing.
  CFrameMediaShareHost(XMainFrame* frame, QWidget* main, std::function<void(UINT)> post)
      : m_frame(frame), m_main(main), m_post(std::move(post)) {}

  bool HasController() override { return m_frame != nullptr; }
  bool IsLeader() override { return m_frame && m_frame->IsLeader(); }
  WORD MyUserId() override { return m_frame ? m_frame->GetMyUserID() : 0; }
  bool HasMediaManager() override { return Media() != nullptr; }
  IVideoLocalControl* PlayControl() override {
    IMediaControl* object = Object(kMediaChannel);
    return object ? object->GetVideoLocalControl() : nullptr;
  }
  int StartChannelEncode(int bitRate, ST_MEDIA_SOURCE* source) override {
    XMediaManager* media = Media();
    // The engine takes the bit rate in kbit/s; the table holds bit/s.
    return media ? media->StartChannelEncode(kMediaChannel, bitRate / 1000, source) : 0;
  }
  void StartMediaShare() override {
    if (m_frame) m_frame->StartMediaShare();
  }
  WORD GetMediaSharerId() override { return m_frame ? m_frame->GetMediaSharerID() : 0; }
  void SetMediaSharerId(WORD id) override {
    if (m_frame) m_frame->SetMediaSharerID(id);
  }
  // Reads one byte at a fixed offset in the user item, so a change to that structure's layout
  // silently changes the answer. An unknown user gives false.
  bool SharerHeardOnlyForShare(WORD id) override {
    if (!m_frame) return false;
    auto user = m_frame->GetUserItem(id);
    if (!user) return false;
    const auto* raw = reinterpret_cast<const BYTE*>(user.get());
    return user->bySpeakState != 2 && raw[101] == 0;
  }
  void StopRecvSharer(WORD id) override {
    // Audio is stopped on control 0, whereas the video calls use kMediaChannel.
    if (IMediaControl* object = Object(0)) object->StopRecvAudio(id);
  }
  void BroadcastVideo(WORD mediaId, BYTE on) override {
    if (XConfManager* conf = m_frame ? m_frame->GetConfManager() : nullptr) conf->BroadcastVideo(mediaId, on);
  }
  void RecvIntoWindow(WORD mediaId, HWND32 hwnd) override {
    // Passes kFirstFrameMsg along with the window; the CDlgMediaPlay constructor installs the
    // handler for that message.
    if (IMediaControl* object = Object(kMediaChannel))
      object->RecvVideo(mediaId, 123, nullptr, hwnd, kFirstFrameMsg);
  }
  void ReleaseRemoteVideo(WORD mediaId) override {
    if (IMediaControl* object = Object(kMediaChannel)) object->StopRecvVideo(mediaId);
  }
  IVideoRender* GetRemoteVideo(WORD mediaId) override {
    XMediaManager* media = Media();
    return media ? media->GetRemoteVideo(mediaId) : nullptr;
  }
  void ShowOpenFailed() override { ShowBox(m_main, 2077, 11); }
  void ShowPathTooLong() override { ShowBox(m_main, 2068, 11); }
  BYTE MediaShareState() override { return m_frame ? m_frame->GetMediaShareState() : 0; }
  BYTE SyncLayoutByte2() override {
    // Takes the byte at offset 2 of the sync data, so this too depends on the structure's layout.
    // mouseMoveEvent compares it with 3.
    return m_frame ? reinterpret_cast<const BYTE*>(&m_frame->SyncCur())[2] : 0;
  }
  void PostMainCommand(UINT id) override {
    if (m_post) m_post(id);
  }
  RECT WorkArea() override {
    RECT rc{};
    // The main window may be gone or have no native window yet; the monitor lookup then gets a
    // null handle.
    CConfigManger::GetMonitorRect(m_main && m_main->windowHandle() ? m_main->windowHandle() : nullptr, &rc,
                                  true);
    return rc;
  }

 private:
  XMediaManager* Media() const {
    return m_frame ? dynamic_cast<XMediaManager*>(m_frame->GetMediaManager()) : nullptr;
  }
  // Any missing link, be it the frame, the manager or its list of controls, gives null, so callers
  // test only this result.
  IMediaControl* Object(int channel) const {
    XMediaManager* media = Media();
    return media && media->GetMediaControls() ? media->GetMediaControls()[channel] : nullptr;
  }

  XMainFrame* m_frame;
  // Clears itself when the main window is destroyed, so a late message box is opened without a
  // parent instead of with a dangling one.
  QPointer<QWidget> m_main;
  std::function<void(UINT)> m_post;
};

}  // namespace

std::unique_ptr<IMediaShareHost> MakeMediaShareHost(XMainFrame* frame, QWidget* mainWindow,
                                                    std::function<void(UINT)> postCommand) {
  return std::make_unique<CFrameMediaShareHost>(frame, mainWindow, std::move(postCommand));
}

CDlgMediaPlay::CDlgMediaPlay(QWidget* parent, std::unique_ptr<IMediaShareHost> host)
    : kz::CDialogBase(parent), m_host(std::move(host)), m_chooseFile(ChooseByDialog) {
  setWindowFlags(Qt::Widget);
  // Without tracking, Qt reports moves only while a button is held, and hovering could not bring
  // up the player bar.
  setMouseTracking(true);
  m_logic = std::make_unique<CMediaShareLogic>(*m_host, GetSafeHwnd());
  m_logic->LoadBitrates(g_ConfigManger.GetConfigVideoIniPath());
  // Registers this window as the receiver of pictures for its handle; the destructor has to take
  // the entry out again under the same handle.
  kz::media::RegisterVideoSurface(GetSafeHwnd(), this);
  OnMessage(WM_MEDIA_NOTIFY, [this](WPARAM w, LPARAM) -> LRESULT {
    m_logic->OnNotify(w);
    return 0;
  });
  OnMessage(kFirstFrameMsg, [this](WPARAM, LPARAM l) -> LRESULT {
    // The logic goes first, since ApplyAspectIfRender does nothing until a render is attached.
    m_logic->OnFirstFrame(l);
    ApplyAspectIfRender();
    return 1;
  });
  OnMessage(WM_MEDIA_VOLUME, [this](WPARAM w, LPARAM) { return m_logic->OnVolumeMessage(w); });
  OnMessage(WM_COMMAND, [this](WPARAM w, LPARAM) -> LRESULT {
    // The low word of the first parameter carries the command id, as usual for WM_COMMAND.
    OnCommand(static_cast<UINT>(w & 0xFFFF));
    return 0;
  });
}

CDlgMediaPlay::~CDlgMediaPlay() {
  kz::media::UnregisterVideoSurface(GetSafeHwnd());
  // The logic must let go of the bar before it is deleted. Both windows were created without a
  // parent, so Qt would not delete them.
  m_logic->SetBar(nullptr);
  delete m_pBar;
  delete m_pAspectList;
}

// Each piece is created only if it is not there yet, so a second call makes no duplicates. The bar
// is hidden before the logic gets to know it.
BOOL CDlgMediaPlay::OnInitDialog() {
  if (!m_pBar) {
    m_pBar = new CDlgMediaControl(nullptr);
    m_pBar->Create();
    m_pBar->SetPlayer(this);
    m_pBar->ShowBar(false);
    m_logic->SetBar(m_pBar);
  }
  if (m_legacy.empty()) CreateLegacyControls();
  if (!m_pAspectList) {
    m_pAspectList = new CDlgPopSwitch(nullptr);
    m_pAspectList->SetListMode(3);
    m_pAspectList->SetBkImage(502, true);
    m_pAspectList->SetNotifyWnd(this);
    m_pAspectList->Create();
    m_pAspectList->ShowPop(SW_HIDE);
  }
  return TRUE;
}

bool CDlgMediaPlay::IsLeader() const {
  return m_host->HasController() && m_host->IsLeader();
}

// Asks for a file only if the logic allows a start. A refusal, a cancelled dialog or a failed
// start returns 0 before the current picture or the timer is touched. On success the position
// timer runs once a second.
int CDlgMediaPlay::StartMediaPlay() {
  if (!m_logic->MayStart()) return 0;
  const QString path = m_chooseFile ? m_chooseFile(this) : QString();
  if (path.isEmpty()) return 0;
  if (!m_logic->Start(path)) return 0;
  // The last file's picture goes; a file without pictures shows none of it.
  m_frame = QImage();
  LayoutControls();
  update();
  SetTimer(TIMER_MEDIAPLAY_POS, 1000);
  return 1;
}

void CDlgMediaPlay::OpenAndShare() {
  if (!StartMediaPlay()) return;
  // LayoutControls, called during the start, may just have shown the bar, so it is hidden
  // afterwards. The timer brings it back once after five seconds.
  if (m_pBar) m_pBar->ShowBar(false);
  SetTimer(TIMER_MEDIABAR_SHOW, 5000);
}

void CDlgMediaPlay::StopMediaPlay() {
  // Ends the position reports that StartMediaPlay set going; the next start sets the timer again.
  KillTimer(TIMER_MEDIAPLAY_POS);
  m_logic->StopSharer();
  m_frame = QImage();
  update();
}

void CDlgMediaPlay::StopMediaRecv() {
  m_logic->StopReceiver();
  update();
}

void CDlgMediaPlay::DetachRender() {
  m_logic->DetachRender();
  m_frame = QImage();
  update();
}

void CDlgMediaPlay::SetRender(void* render) {
  // The cast is unchecked: the caller must pass a pointer that was an IVideoRender* before it
  // became void*, or null.
  m_logic->SetRender(static_cast<IVideoRender*>(render));
  ApplyAspectIfRender();
  update();
}

void CDlgMediaPlay::SetQualityLevel(int level) {
  m_logic->SetQualityLevel(level);
}
void CDlgMediaPlay::Play() {
  m_logic->Play();
}
void CDlgMediaPlay::Pause() {
  m_logic->Pause();
}
void CDlgMediaPlay::Seek(double seconds) {
  m_logic->Seek(seconds);
}
// Zero is the loudest setting here; the bar has already turned its slider value around.
void CDlgMediaPlay::SetVolume(int attenuation) {
  m_logic->SetVolume(attenuation);
}

void CDlgMediaPlay::ReloadTexts() {
  // The bit-rate menu and the aspect list are filled at each opening.
  if (m_pBar) m_pBar->ReloadTexts();
  ReloadLegacyTexts();
}

void CDlgMediaPlay::OnCommand(UINT id) {
  switch (id) {
    case ID_MEDIA_PLAY:
      Play();
      return;
    case ID_MEDIA_PAUSE:
      Pause();
      return;
    case ID_MEDIA_OPEN:
    case ID_MEDIA_OPEN_LARGE:
      OpenAndShare();
      return;
    // The menu is built anew each time, so its check marks show the current net mode and bit rate.
    // Entry i gets the id ID_BITRATE_FIRST + i, from which the default branch works out the index
    // again. A rate of 512000 is listed as 512kbps.
    case ID_MEDIA_QUALITY: {
      WQMenu menu;
      menu.CreatePopupMenu();
      menu.AppendMenu(MF_STRING | (m_logic->NetMode() == 1 ? MF_CHECKED : 0), ID_NET_MODE, GetLangText(2566));
      menu.AppendMenu(MF_STRING, 0);
      for (int i = 0; i < kBitrateCount; ++i)
        menu.AppendMenu(MF_STRING | (i == m_logic->QualityIndexNow() ? MF_CHECKED : 0), ID_BITRATE_FIRST + i,
                        QStringLiteral("%1kbps").arg(m_logic->Bitrate(i) / 1000));
      const QPoint at = mapToGlobal(QPoint(0, height() - 20));
      menu.TrackPopupMenu(0, at.x(), at.y(), this);
      return;
    }
    case ID_MEDIA_CLOSE:
      // Closing is left to the main window, which gets a command; nothing is stopped here.
      m_host->PostMainCommand(32836);
      return;
    case ID_NET_MODE:
      m_logic->ToggleNetMode();
      return;
    case ID_ASPECT_OWN:
    case ID_ASPECT_FILL:
    case ID_ASPECT_4X3:
    case ID_ASPECT_16X9:
      // The mode is the distance from ID_ASPECT_OWN, so that id is mode 0 and the order of the ids
      // matters. ShowAspectList uses the same distance for its check mark. The mode is remembered
      // even if no render is attached yet.
      m_nAspectMode = static_cast<int>(id - ID_ASPECT_OWN);
      ApplyAspect(m_nAspectMode);
      update();
      return;
    default:
      if (id >= ID_BITRATE_FIRST && id < ID_BITRATE_FIRST + kBitrateCount)
        m_logic->ChooseBitrate(static_cast<int>(id - ID_BITRATE_FIRST));
      return;
  }
}

void CDlgMediaPlay::OnTimer(UINT id) {
  if (id == TIMER_MEDIAPLAY_POS) {
    m_logic->OnPositionTimer();
  } else if (id == TIMER_MEDIABAR_SHOW) {
    // Timers repeat until killed, and this one is meant to fire once.
    KillTimer(TIMER_MEDIABAR_SHOW);
    if (m_pBar) m_pBar->ShowBar(true);
  }
}

void CDlgMediaPlay::LayoutControls() {
  LayoutLegacyControls(IsLeader());
  if (IsLeader() && m_pBar) {
    // The bar wants 1 for paused, the reverse of nPlay: a playing source (1) is passed as 0,
    // anything else as 1.
    m_pBar->SetPlayState(m_logic->Source().nPlay == 1 ? 0 : 1);
    m_pBar->ShowBar(isVisible() && m_logic->IsSharing());
  }
  ApplyAspectIfRender();
  update();
}

// The bar is a top-level window and does not follow this one by itself, so its place is worked out
// in screen coordinates on each resize, move and mouse move that reaches this point.
// ControlBarRect also fills in m_bNarrow.
void CDlgMediaPlay::PlaceBar() {
  if (!m_pBar) return;
  const QPoint topLeft = mapToGlobal(QPoint(0, 0));
  RECT window;
  window.left = topLeft.x();
  window.top = topLeft.y();
  window.right = window.left + width();
  window.bottom = window.top + height();
  const RECT r = ControlBarRect(window, Scale(), &m_bNarrow);
  m_pBar->MoveWindow(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

void CDlgMediaPlay::resizeEvent(QResizeEvent* e) {
  kz::CDialogBase::resizeEvent(e);
  LayoutControls();
  PlaceBar();
}

void CDlgMediaPlay::moveEvent(QMoveEvent* e) {
  kz::CDialogBase::moveEvent(e);
  PlaceBar();
}

void CDlgMediaPlay::ApplyAspectIfRender() {
  if (m_logic->Render()) ApplyAspect(m_nAspectMode);
}

void CDlgMediaPlay::ApplyAspect(int mode) {
  const ST_MEDIA_SOURCE& src = m_logic->Source();
  RECT area;
  area.left = 0;
  area.top = 0;
  area.right = width();
  area.bottom = height();
  // The rectangle is worked out and handed over inside WithRender, and only if there is a render.
  // m_rcDraw keeps its last value otherwise, and paintEvent draws the picture into that same
  // rectangle.
  m_logic->WithRender([&](IVideoRender* render) {
    if (!render) return;
    m_rcDraw = AspectRect(mode, area, src.nVideoWidth, src.nVideoHeight);
    render->SetRect(&m_rcDraw);
  });
  update();
}

void CDlgMediaPlay::PresentVideoFrame(const QImage& frame, const RECT&, bool) {
  // A picture that arrives after the render was detached is dropped, so it cannot bring back the
  // image that DetachRender cleared.
  if (!m_logic->Render()) return;
  m_frame = frame;
  update();
}

// The leader sees white while nothing plays and black during playback, the others black
// throughout. A picture needs share state 1 and playback for the leader, or state 2 for a viewer,
// and in both cases a stored frame and a render.
void CDlgMediaPlay::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const BYTE state = m_host->MediaShareState();
  bool paintPicture;
  if (IsLeader()) {
    p.fillRect(rect(), m_logic->IsPlaying() ? Qt::black : Qt::white);
    paintPicture = state == 1 && m_logic->IsPlaying();
  } else {
    p.fillRect(rect(), Qt::black);
    paintPicture = state == 2;
  }
  if (!paintPicture || m_frame.isNull() || !m_logic->Render()) return;
  QRect target(m_rcDraw.left, m_rcDraw.top, m_rcDraw.right - m_rcDraw.left, m_rcDraw.bottom - m_rcDraw.top);
  // Before any aspect rectangle has been set, the picture fills the whole window.
  if (target.isEmpty()) target = rect();
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(target, m_frame);
}

// The bar appears for the leader alone, while the pointer is in the hot zone and the logic says
// the bar is reachable; moving out of the zone hides it. Right and bottom edges are outside, so a
// zone from 0 to 100 holds x = 99 but not 100.
void CDlgMediaPlay::mouseMoveEvent(QMouseEvent* e) {
  kz::CDialogBase::mouseMoveEvent(e);
  if (!IsLeader() || m_host->SyncLayoutByte2() == 3 || !m_pBar) return;
  RECT client{0, 0, width(), height()};
  const RECT zone = ControlBarHotZone(client, Scale());
  const QPoint pt = e->position().toPoint();
  const bool inside =
      pt.x() >= zone.left && pt.x() < zone.right && pt.y() >= zone.top && pt.y() < zone.bottom;
  m_pBar->ShowBar(inside && m_logic->BarReachable());
  PlaceBar();
}

void CDlgMediaPlay::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::RightButton) {
    const QPoint g = e->globalPosition().toPoint();
    // The list opens at the pointer in screen coordinates, and the press is not passed on to the
    // base class.
    ShowAspectList(POINT{g.x(), g.y()});
    return;
  }
  kz::CDialogBase::mousePressEvent(e);
}

void CDlgMediaPlay::ShowAspectList(POINT cursor) {
  if (!m_pAspectList) return;
  m_pAspectList->RemoveAllItems();
  const UINT ids[5] = {ID_ASPECT_OWN, ID_ASPECT_FILL, ID_ASPECT_4X3, ID_ASPECT_16X9, ID_ASPECT_RELAYOUT};
  const UINT texts[5] = {1228, 1216, 1219, 1222, 1225};
  for (int i = 0; i < 5; ++i) {
    QString text = GetLangText(texts[i]);
    if (ids[i] == ID_ASPECT_16X9) text += QStringLiteral("  ");
    m_pAspectList->AddItem(static_cast<int>(ids[i]), text);
    // This entry is a command and not a mode, so it never gets a check mark and stays selectable.
    if (ids[i] == ID_ASPECT_RELAYOUT) continue;
    const bool current = static_cast<int>(ids[i] - ID_ASPECT_OWN) == m_nAspectMode;
    m_pAspectList->CheckItem(static_cast<int>(ids[i]), current ? 1 : 0);
    // The current mode is checked and disabled, so it cannot be picked again; with mode 0 that is
    // ID_ASPECT_OWN.
    m_pAspectList->EnableItem(static_cast<int>(ids[i]), !current);
  }
  m_pAspectList->UpdateItems();
  // The 5 is the number of rows added above and has to change together with the arrays.
  const RECT r = AspectListRect(cursor, 5, Scale(), m_host->WorkArea());
  m_pAspectList->MoveWindow(r.left, r.top, r.right - r.left, r.bottom - r.top);
  m_pAspectList->ShowPop(SW_SHOW);
  m_pAspectList->SetTopMost(true);
  m_pAspectList->Redraw(true);
}

// Claims Escape and every key pressed with Ctrl, except Ctrl with Scroll Lock, by returning true.
// Key releases and all other presses return false.
bool CDlgMediaPlay::PreTranslateKey(QKeyEvent* e) {
  if (e->type() != QEvent::KeyPress) return false;
  if (e->key() == Qt::Key_Escape) return true;
  if ((e->modifiers() & Qt::ControlModifier) && e->key() != Qt::Key_ScrollLock) return true;
  return false;
}
