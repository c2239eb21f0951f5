/*
 * Lets the user try out microphone, speaker and cameras and check which media formats open, on
 * three tabs of one window. ShowTest fills the device lists, partly through pool threads whose
 * results come back to the GUI thread, and timers then poll the engine for levels and volume.
 * SelectTab is the hub: it ends what the other tabs were running before it starts the new tab's
 * work. The camera preview hangs on m_previewId, where 0 means none is open. The format probe runs
 * on its own thread, reports by posted messages and must be joined before the window goes.
 */
#include "settings/DlgTestAVideo.h"

#include <QGuiApplication>
#include <QScreen>
#include <QThreadPool>

#include "Common/AppInfo.h"
#include "Common/ConfigManger.h"
#include "Common/LangText.h"
#include "Common/SkinStyle.h"
#include "Common/StringConvert.h"
#include "components/media/AudioControl.h"
#include "components/media/MediaEngine.h"
#include "components/media/MediaFileSource.h"
#include "media/MediaManager.h"
#include "platform/core/Log.h"
#include "platform/core/Profile.h"
#include "settings/SettingsControls.h"
#include "ui/ComboBoxXP.h"
#include "ui/KZBitSlider.h"
#include "ui/KZTabButtonGDI.h"
#include "ui/KzPngButton.h"
#include "ui/StaticImage.h"
#include "ui/StaticVolume.h"
#include "ui/TransparentStatic.h"
#include "ui/UiHost.h"
#include "ui/UiMessages.h"
#include "views/VideoViews.h"

using namespace kz::settings;

namespace {

QString VideoIni() {
  return g_ConfigManger.GetConfigVideoIniPath();
}

constexpr COLORREF CLR_LABEL = RGB(102, 102, 102);

// The function-local static is built on first use, so setting an opener does not depend on the
// order in which globals are constructed. An empty function means no override.
CDlgTestAVideo::ProbeOpener& Opener() {
  static CDlgTestAVideo::ProbeOpener opener;
  return opener;
}

// Runs on the probe thread. The opened source is dropped at once, since the test against null is
// the whole answer.
bool ProbeOpen(const QString& path) {
  if (Opener()) return Opener()(path);
  // The engine's own file source: whatever it opens, a shared file of that kind plays.
  return kz::media::MediaFileSource::Open(path) != nullptr;
}

// One label of the audio tab: control id, text id and a rectangle in unscaled units, which LayOut
// passes through Px.
struct Item {
  int id, text, x, y, w, h;
};
// Audio tab (labels with text, -1 for a fixed text).
constexpr Item kAudioLabels[] = {{1368, LANG_ID(727), 42, 120, 45, 20},  {1210, LANG_ID(724), 42, 154, 40, 20},
                                 {1224, -1, 184, 154, 45, 20},           {1340, LANG_ID(2635), 248, 154, 90, 20},
                                 {1378, LANG_ID(2620), 42, 254, 50, 20}, {1213, LANG_ID(724), 42, 288, 40, 20},
                                 {1225, -1, 264, 288, 45, 20}};

}  // namespace

// The opener is shared by all windows of this class, and an empty one brings back the engine's
// file source. The probe thread reads it without a lock, so set it while no probe runs.
void CDlgTestAVideo::SetProbeOpener(ProbeOpener opener) {
  Opener() = std::move(opener);
}

// Creates the controls and message handlers; sizes, most images and captions follow in
// OnInitDialog.
CDlgTestAVideo::CDlgTestAVideo(QWidget* parent, CSettingsHost* host) : CDlgCommon(parent), m_host(host) {
  m_bSwallowKeys = 1;
  kz::wnd::MakeFrameless(this, false, true);
  for (auto& r : m_results) r = 0;
  Build();
  // An empty path means no test sound is set up and is not logged. The window works without the
  // sound, because the feed timer tests IsOpen before it asks for a block.
  if (!m_sound.Open(g_AppInfo.strMusicMidWav) && !g_AppInfo.strMusicMidWav.isEmpty())
    LOG_WARN("test sound not used: %s (%s)", qUtf8Printable(g_AppInfo.strMusicMidWav),
             qUtf8Printable(m_sound.Format().error));
  // The probe thread reports by posting here, which leaves all work on the label and picture to
  // OnProbeMessage.
  OnMessage(WM_PROBE_PROGRESS, [this](WPARAM w, LPARAM) -> LRESULT {
    OnProbeMessage(w);
    return 1;
  });
  OnMessage(WM_SLIDER_CHANGED, [this](WPARAM w, LPARAM) -> LRESULT {
    OnSlider(static_cast<int>(w));
    return 0;
  });
}

// The engine gets its settings back first, then the probe thread ends, and last the host lets go
// of the preview tile while the tile still exists.
CDlgTestAVideo::~CDlgTestAVideo() {
  m_bClosing = true;
  // With true, only the engine's mute and local play are restored; the controls are left alone
  // during destruction.
  if (m_bMicTesting) StopMicTest(true);
  if (m_bPlaying) {
    if (IAudioControl* a = Audio()) a->StopBufferPlay();
  }
  // The probe thread uses this window's flags: it ends before the window.
  m_bStopProbe = true;
  // m_bStopProbe has to be set before this wait, or the join would last until all remaining
  // formats had been tried.
  JoinProbe();
  if (m_previewTile != nullptr && m_previewId != 0 && m_host->previewVideo)
    m_host->previewVideo(m_previewId, false, m_previewTile);
}

// Creates the controls and files each under its id in m_controls, from where Control and the typed
// getters fetch it. The three group vectors decide what SelectTab shows with a tab. Controls
// outside a group either stay visible or have a condition of their own.
void CDlgTestAVideo::Build() {
  m_title = new CTransparentStatic(this, 1016);
  const int tabIds[3] = {IDC_TAB_AUDIO, IDC_TAB_VIDEO, IDC_TAB_SYSTEM};
  for (int i = 0; i < 3; ++i) {
    m_tabs[static_cast<size_t>(i)] = new CKZTabButtonGDI(this, tabIds[i]);
    m_controls[tabIds[i]] = m_tabs[static_cast<size_t>(i)];
  }
  connect(m_tabs[0], &QAbstractButton::clicked, this, [this] { SelectTab(TAB_AUDIO); });
  connect(m_tabs[1], &QAbstractButton::clicked, this, [this] { SelectTab(TAB_VIDEO); });
  connect(m_tabs[2], &QAbstractButton::clicked, this, [this] { OnSystemTab(); });
  // A null group leaves the control out of the plain per-tab switching, so its visibility must be
  // handled separately.
  auto button = [this](int id, std::vector<QWidget*>* group) {
    auto* b = new CKzPngButton(this, id);
    m_controls[id] = b;
    if (group) group->push_back(b);
    return b;
  };
  auto label = [this](int id, std::vector<QWidget*>* group) {
    auto* l = new CTransparentStatic(this, id);
    l->SetAlignLeft()->SetTextColor(CLR_LABEL)->SetLineAlignment(1);
    m_controls[id] = l;
    if (group) group->push_back(l);
    return l;
  };
  // Unlike the two helpers above, this one uses the group without a test, so a group must be
  // given.
  auto combo = [this](int id, std::vector<QWidget*>* group) {
    CComboBoxXP* c = MakeListCombo(this, id);
    m_controls[id] = c;
    group->push_back(c);
    return c;
  };
  button(IDC_CLOSE, nullptr);
  connect(Button(IDC_CLOSE), &QAbstractButton::clicked, this, [this] { OnClose(); });

  // Audio tab.
  for (const Item& i : kAudioLabels) label(i.id, &m_audioControls);
  combo(IDC_MIC, &m_audioControls);
  combo(IDC_SPEAKER, &m_audioControls);
  for (int id : {IDC_MIC_VOLUME, IDC_SPEAKER_VOLUME}) {
    auto* s = new CKZBitSlider(this, false, id);
    s->SetImages(g_ConfigManger.LoadPNG(728), g_ConfigManger.LoadPNG(730), g_ConfigManger.LoadPNG(746));
    s->SetRange(0, 100);
    m_controls[id] = s;
    m_audioControls.push_back(s);
  }
  auto* agc = button(IDC_AGC, &m_audioControls);
  const QImage* off = g_ConfigManger.LoadPNG(748);
  const QImage* on = g_ConfigManger.LoadPNG(736);
  agc->SetImages(off, off, off, off, on, on, on);
  for (int id : {IDC_MIC_TEST, IDC_PLAY}) button(id, &m_audioControls);
  for (int id : {IDC_MIC_METER, IDC_SPEAKER_METER}) {
    auto* m = new CStaticVolume(this);
    m->SetImages(g_ConfigManger.LoadPNG(756), g_ConfigManger.LoadPNG(752));
    m->SetLevel(0);
    m_controls[id] = m;
    m_audioControls.push_back(m);
  }
  // Belongs to no group because it shows on both the audio and the video tab; SelectTab handles it
  // by itself.
  button(IDC_ADVANCED, nullptr);
  connect(Button(IDC_MIC_TEST), &QAbstractButton::clicked, this, [this] { OnMicTest(); });
  connect(Button(IDC_PLAY), &QAbstractButton::clicked, this, [this] { OnPlaySound(); });
  connect(agc, &QAbstractButton::clicked, this, [this] { OnAgc(); });
  // QComboBox::activated fires on a user's choice and not on setCurrentIndex, so filling the lists
  // in ApplyAudioDevices does not reopen a device.
  connect(Combo(IDC_MIC), &QComboBox::activated, this, [this](int row) { OnMicChanged(row); });
  connect(Combo(IDC_SPEAKER), &QComboBox::activated, this, [this](int row) { OnSpeakerChanged(row); });
  connect(Button(IDC_ADVANCED), &QAbstractButton::clicked, this, [this] {
    if (m_host->showDeviceDlg) m_host->showDeviceDlg(m_host->MyUserId());
  });

  // Video tab.
  label(1372, &m_videoControls);
  combo(IDC_CAMERA, &m_videoControls);
  auto* picture = new CStaticImage(this);
  kz::ui::SetControlId(picture, IDC_PICTURE);
  picture->SetImage(g_ConfigManger.LoadPNG(700));
  m_controls[IDC_PICTURE] = picture;
  // The switch and its hint stay out of the video group, since they also depend on the number of
  // cameras and on g_bVideoCapMode.
  auto* sw = button(IDC_CAMERA_SWITCH, nullptr);
  sw->SetImages(off, off, off, off, on, on, on);
  label(IDC_CAMERA_HINT, nullptr);
  connect(sw, &QAbstractButton::clicked, this, [this] { OnCameraSwitch(); });
  connect(Combo(IDC_CAMERA), &QComboBox::activated, this, [this](int row) { OnCameraChanged(row); });

  // System tab.
  auto* probe = new CStaticImage(this);
  kz::ui::SetControlId(probe, IDC_PROBE_PICTURE);
  m_controls[IDC_PROBE_PICTURE] = probe;
  m_systemControls.push_back(probe);
  // The label helper aligns to the left; the probe's result is centred under its picture instead.
  label(IDC_PROBE_LABEL, nullptr)->SetAlignCenter();
  button(IDC_DOWNLOAD, nullptr);
  connect(Button(IDC_DOWNLOAD), &QAbstractButton::clicked, this, [this] { OnDownload(); });
}

BOOL CDlgTestAVideo::OnInitDialog() {
  CDlgCommon::OnInitDialog();
  resize(Px(340), Px(450));
  m_title->SetAlignLeft()->SetTextColor(RGB(255, 255, 255))->SetLineAlignment(1);
  Button(IDC_CLOSE)->SetImages(g_ConfigManger.LoadPNG(162), g_ConfigManger.LoadPNG(160),
                               g_ConfigManger.LoadPNG(160), nullptr, nullptr, nullptr, nullptr);
  Button(IDC_CLOSE)->SetBkColor(g_SkinStyle.clrTitleBand);
  for (CKZTabButtonGDI* t : m_tabs) {
    t->SetTextFontSize(Px(12));
    t->SetTextColor(RGB(153, 153, 153), RGB(51, 133, 237));
  }
  for (int id : {IDC_MIC_TEST, IDC_PLAY, IDC_ADVANCED, IDC_DOWNLOAD}) {
    const QImage* normal = g_ConfigManger.LoadPNG(734);
    const QImage* hover = g_ConfigManger.LoadPNG(732);
    Button(id)->SetImages(normal, hover, hover, normal, nullptr, nullptr, nullptr);
    Button(id)->SetDrawText(1)->SetTextColors(RGB(51, 51, 51), RGB(51, 51, 51), RGB(51, 51, 51), RGB(160, 160, 160));
  }
  static_cast<CStaticImage*>(Control(IDC_PROBE_PICTURE))->SetImage(g_ConfigManger.LoadScaledPNG(1042));
  // The tile is made before LayOut so that LayOut can place it. A host without makePreviewTile
  // leaves it null, and the preview code tests for that.
  if (m_host->makePreviewTile) m_previewTile = m_host->makePreviewTile(this);
  if (m_previewTile != nullptr) m_previewTile->ShowWindow(false);
  SetCaptions();
  LayOut();
  SelectTab(TAB_AUDIO);
  if (QScreen* s = QGuiApplication::primaryScreen()) move(s->availableGeometry().center() - rect().center());
  return TRUE;
}

// Takes the button texts and percentages from the current state, so a language change in the
// middle of a test keeps the running caption (2644) on the button instead of the start caption.
void CDlgTestAVideo::SetCaptions() {
  m_title->SetWindowText(GetLangText(2617));
  // The video tab has a caption of its own: text 1087 is the tail of the
  // control bar's hint (" view" in English).
  const int tabTexts[3] = {LANG_ID(523), LANG_ID(8903), LANG_ID(856)};
  for (int i = 0; i < 3; ++i)
    m_tabs[static_cast<size_t>(i)]->SetWindowText(GetLangText(static_cast<UINT>(tabTexts[i])));
  // Rows with text -1 are skipped here; they are 1224 and 1225, which get their percentages just
  // below.
  for (const Item& i : kAudioLabels)
    if (i.text > 0) Label(i.id)->SetWindowText(GetLangText(static_cast<UINT>(i.text)));
  Label(1224)->SetWindowText(QStringLiteral("%1%").arg(m_nCaptureVolume));
  Label(1225)->SetWindowText(QStringLiteral("%1%").arg(m_nPlayVolume));
  Label(1372)->SetWindowText(GetLangText(3007));
  Label(IDC_CAMERA_HINT)->SetWindowText(GetLangText(3013));
  Button(IDC_MIC_TEST)->SetText(GetLangText(m_bMicTesting ? 2644 : 2629));
  Button(IDC_PLAY)->SetText(GetLangText(m_bPlaying ? 2644 : 2995));
  Button(IDC_ADVANCED)->SetText(GetLangText(3172));
  Button(IDC_DOWNLOAD)->SetText(GetLangText(2461));
}

// Positions are meant for the 340 by 450 window set in OnInitDialog and are scaled by Px. The
// preview tile and the placeholder picture get the same rectangle, so one can stand in for the
// other.
void CDlgTestAVideo::LayOut() {
  const bool english = g_ConfigManger.GetLanguage() == 1;
  m_title->setGeometry(Px(12, 7, 120, 17));
  Button(IDC_CLOSE)->MoveWindow(Px(315), Px(7), Px(16), Px(16));
  const int t = g_SkinStyle.nTitleBandHeight + Px(1);
  // The tabs start at 0, 110 and 220, one unit below the title band, and the last one ends at 330
  // of the window's 340.
  for (int i = 0; i < 3; ++i) m_tabs[static_cast<size_t>(i)]->setGeometry(Px(110 * i), t, Px(110), Px(40));
  for (const Item& i : kAudioLabels) {
    QRect r = Px(i.x, i.y, i.w, i.h);
    // Three labels need more room in English and grow to the left, so their right edge stays put:
    // 1210 goes from 42 + 40 to 32 + 50, both ending at 82.
    if (english && i.id == 1210) r = Px(32, 154, 50, 20);
    if (english && i.id == 1213) r = Px(32, 288, 50, 20);
    if (english && i.id == 1378) r = Px(32, 254, 60, 20);
    Label(i.id)->setGeometry(r);
  }
  Combo(IDC_MIC)->setGeometry(Px(90, 117, 200, 20));
  Slider(IDC_MIC_VOLUME)->setGeometry(Px(90, 158, 88, 12));
  Button(IDC_AGC)->MoveWindow(Px(230), Px(156), Px(16), Px(16));
  Button(IDC_MIC_TEST)->MoveWindow(Px(42), Px(186), Px(100), Px(20));
  Control(IDC_MIC_METER)->setGeometry(Px(154, 186, 122, 20));
  Combo(IDC_SPEAKER)->setGeometry(Px(88, 248, 200, 20));
  Slider(IDC_SPEAKER_VOLUME)->setGeometry(Px(90, 292, 170, 12));
  Button(IDC_PLAY)->MoveWindow(Px(42), Px(322), Px(100), Px(20));
  Control(IDC_SPEAKER_METER)->setGeometry(Px(154, 322, 122, 20));
  Button(IDC_ADVANCED)->MoveWindow(Px(42), Px(390), Px(70), Px(20));
  Label(1372)->setGeometry(Px(42, 102, 65, 20));
  Combo(IDC_CAMERA)->setGeometry(Px(100, 102, 200, 20));
  Control(IDC_PICTURE)->setGeometry(Px(42, 140, 260, 200));
  // The tile is held by an interface type, so it is cast to a widget to be placed; a null tile is
  // passed over.
  if (auto* tile = dynamic_cast<QWidget*>(m_previewTile)) tile->setGeometry(Px(42, 140, 260, 200));
  Button(IDC_CAMERA_SWITCH)->MoveWindow(Px(42), Px(348), Px(16), Px(16));
  Label(IDC_CAMERA_HINT)->setGeometry(Px(60, 348, 280, 22));
  Control(IDC_PROBE_PICTURE)->setGeometry(Px(114, 118, 112, 112));
  Label(IDC_PROBE_LABEL)->setGeometry(Px(72, 256, 196, 40));
  // In English the button spans 110 to 230, the middle of the 340 wide window; otherwise it spans
  // 140 to 210.
  Button(IDC_DOWNLOAD)->MoveWindow(english ? Px(110) : Px(140), Px(358), english ? Px(120) : Px(70), Px(20));
}

// The layout has to follow the captions, because some rectangles depend on the language.
void CDlgTestAVideo::ReloadTexts() {
  SetCaptions();
  LayOut();
}

// An unknown id gives null, and the typed getters below also give null when the control is of
// another class. Much of the code uses their result without a test, so an id must be registered in
// Build before it is used.
QWidget* CDlgTestAVideo::Control(int id) const {
  auto it = m_controls.find(id);
  return it == m_controls.end() ? nullptr : it->second;
}
CKzPngButton* CDlgTestAVideo::Button(int id) const {
  return dynamic_cast<CKzPngButton*>(Control(id));
}
CComboBoxXP* CDlgTestAVideo::Combo(int id) const {
  return dynamic_cast<CComboBoxXP*>(Control(id));
}
CStaticVolume* CDlgTestAVideo::Meter(int id) const {
  return dynamic_cast<CStaticVolume*>(Control(id));
}
CKZBitSlider* CDlgTestAVideo::Slider(int id) const {
  return dynamic_cast<CKZBitSlider*>(Control(id));
}
CTransparentStatic* CDlgTestAVideo::Label(int id) const {
  return dynamic_cast<CTransparentStatic*>(Control(id));
}
CKZTabButtonGDI* CDlgTestAVideo::TabButton(int tab) const {
  return tab >= 0 && tab < 3 ? m_tabs[static_cast<size_t>(tab)] : nullptr;
}
// isHidden reads the picture's own flag, so the answer holds even while the window itself is not
// on screen, where isVisible would be false.
bool CDlgTestAVideo::IsPictureShown() const {
  return !Control(IDC_PICTURE)->isHidden();
}

// Fetched anew for each use and not kept, as there may be no media manager. Callers must expect
// null.
IAudioControl* CDlgTestAVideo::Audio() const {
  XMediaManager* media = m_host->Media();
  return media != nullptr ? media->GetAudioControl() : nullptr;
}

// Gives the fallback when there is no engine, and also when GetParam leaves the value untouched,
// since its result is not looked at.
int CDlgTestAVideo::AudioParam(int id, int fallback) const {
  int value = fallback;
  if (IAudioControl* a = Audio()) a->GetParam(id, &value);
  return value;
}

// --- window and tabs ---------------------------------------------------------------------

void CDlgTestAVideo::ShowTest() {
  // The tab is chosen before the lists are loaded. Both lists are read again at each opening, and
  // they may arrive after the window is already on screen.
  SelectTab(TAB_AUDIO);
  LoadAudioDevices();
  LoadVideoDevices();
  ShowWindow(SW_SHOW);
  // The window opens in the middle of the screen that holds the main window, or of the primary
  // screen when there is no main window.
  QWidget* main = m_host->mainWindow ? m_host->mainWindow() : nullptr;
  QScreen* screen = main != nullptr ? main->screen() : QGuiApplication::primaryScreen();
  if (screen != nullptr) move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
  raise();
  // Polls the engine's capture volume so that a change made outside this window reaches the
  // slider. OnClose ends the timer.
  SetTimer(TIMER_CAPTURE_VOLUME, 200);
}

// Choosing the tab already shown does nothing, so work that should restart on a second click needs
// its own path, as in OnSystemTab.
void CDlgTestAVideo::SelectTab(int tab) {
  if (tab == m_nTab) return;
  // Must be set before the branches below, because ShowPreview and HidePreview read m_nTab to
  // decide what may be visible.
  m_nTab = tab;
  for (int i = 0; i < 3; ++i) {
    if (i == tab)
      m_tabs[static_cast<size_t>(i)]->Select();
    else
      m_tabs[static_cast<size_t>(i)]->Unselect();
  }
  for (QWidget* w : m_audioControls) w->setVisible(tab == TAB_AUDIO);
  for (QWidget* w : m_videoControls) w->setVisible(tab == TAB_VIDEO);
  for (QWidget* w : m_systemControls) w->setVisible(tab == TAB_SYSTEM);
  Button(IDC_ADVANCED)->setVisible(tab == TAB_AUDIO || tab == TAB_VIDEO);
  // The picture, the probe label and the download button start hidden; the branch of the new tab,
  // or a later probe message, brings back what is needed.
  Control(IDC_PICTURE)->setVisible(false);
  Label(IDC_PROBE_LABEL)->setVisible(false);
  Button(IDC_DOWNLOAD)->setVisible(false);
  // With no camera there is nothing to switch, and in g_bVideoCapMode the switch is not offered at
  // all.
  const bool switchable = tab == TAB_VIDEO && Combo(IDC_CAMERA)->count() > 0 && !g_bVideoCapMode;
  Button(IDC_CAMERA_SWITCH)->setVisible(switchable);
  Label(IDC_CAMERA_HINT)->setVisible(switchable);
  if (tab == TAB_AUDIO) {
    HidePreview();
    // Only asks the thread to stop. m_bProbeRunning stays true until the thread's closing message
    // has been handled.
    if (m_bProbeRunning) StopProbe();
  } else if (tab == TAB_VIDEO) {
    if (m_bMicTesting) StopMicTest(false);
    if (m_bPlaying) StopSound();
    // The placeholder stands in for a camera that is switched off. ShowPreview comes afterwards
    // and hides it again when it opens a preview.
    Control(IDC_PICTURE)->setVisible(!m_mask.Test(Combo(IDC_CAMERA)->currentIndex()));
    ShowPreview();
    if (m_bProbeRunning) StopProbe();
  } else if (tab == TAB_SYSTEM) {
    if (m_bMicTesting) StopMicTest(false);
    if (m_bPlaying) StopSound();
    HidePreview();
    StartProbe();
  }
}

// The window is hidden and not destroyed, so ShowTest can open it again. Tests and preview end
// here because they would go on holding the engine and the host.
void CDlgTestAVideo::OnClose() {
  hide();
  if (m_bMicTesting) StopMicTest(false);
  if (m_bPlaying) StopSound();
  HidePreview();
  KillTimer(TIMER_CAPTURE_VOLUME);
}

void CDlgTestAVideo::OnTimer(UINT id) {
  switch (id) {
    case TIMER_TESTSOUND_FEED: {
      if (!m_sound.IsOpen()) return;
      QByteArray block;
      // A false result leaves this tick without data; the timer keeps running until StopSound
      // kills it.
      if (m_sound.NextBlock(block)) {
        if (IAudioControl* a = Audio()) a->PlayBuffer(block.constData(), block.size());
      }
      return;
    }
    case TIMER_MIC_LEVEL:
      Meter(IDC_MIC_METER)->SetLevel(MeterLevel(AudioParam(AUDIO_PARAM_CAPTURE_LEVEL)));
      return;
    case TIMER_SPEAKER_LEVEL:
      Meter(IDC_SPEAKER_METER)->SetLevel(MeterLevel(AudioParam(AUDIO_PARAM_PLAY_LEVEL)));
      return;
    case TIMER_CAPTURE_VOLUME: {
      if (Audio() == nullptr) return;
      const int v = std::max(0, AudioParam(AUDIO_PARAM_CAPTURE_VOLUME));
      // The slider and label are touched only when the value differs, not on each 200 ms tick. A
      // negative reading counts as 0.
      if (v != m_nCaptureVolume) ShowVolume(IDC_MIC_VOLUME, v);
      return;
    }
    case TIMER_PROBE_ANIMATION: {
      // Ten frames of 200 ms make a two second cycle. Frames 0 to 8 give images 1042, 1044 and so
      // on to 1058, and frame 9 goes back to 1042, which therefore stays for two ticks.
      m_nFrame = (m_nFrame + 1) % 10;
      const UINT image = m_nFrame == 9 ? 1042 : static_cast<UINT>(1042 + 2 * m_nFrame);
      static_cast<CStaticImage*>(Control(IDC_PROBE_PICTURE))->SetImage(g_ConfigManger.LoadScaledPNG(image));
      Control(IDC_PROBE_PICTURE)->update();
      return;
    }
    default:
      return;
  }
}

// --- audio ------------------------------------------------------------------------------------

void CDlgTestAVideo::LoadAudioDevices() {
  // The stored rows cannot be checked yet, as the number of devices is unknown until
  // ApplyAudioDevices runs. LocalPlay is kept because StopMicTest returns the engine to it.
  m_nLocalPlay = kz::profile::ReadInt(VideoIni(), "AudioConfig", "LocalPlay", 0);
  m_nPlayer = kz::profile::ReadInt(VideoIni(), "AudioConfig", "Player", 0);
  m_nCapture = kz::profile::ReadInt(VideoIni(), "AudioConfig", "Capture", 0);
  m_nAgc = kz::profile::ReadInt(VideoIni(), "AudioConfig", "AGC", 0) ? 1 : 0;
  Button(IDC_AGC)->SetChecked(m_nAgc);
  // Counts the loads still under way. It is raised here and lowered in ApplyAudioDevices, both on
  // the GUI thread.
  ++m_nAudioLoads;
  // The engine's device lists open the sound system: read them off the GUI thread.
  QPointer<CDlgTestAVideo> self(this);
  // The job works on local data and does not touch the window; it merely carries the pointer
  // along.
  QThreadPool::globalInstance()->start([self] {
    AudioDevices devices;
    CStringConvert conv;
    char name[260];
    for (int i = 0, n = ::GetAudioPlayerCount(); i < n; ++i)
      if (::GetAudioPlayerName(i, name, sizeof name) > 0) devices.players << conv.ACPToCString(name);
    for (int i = 0, n = ::GetAudioCaptureCount(); i < n; ++i)
      if (::GetAudioCaptureName(i, name, sizeof name) > 0) devices.captures << conv.ACPToCString(name);
    // Queued to the application object, which outlives the window, so the QPointer is tested on
    // the GUI thread. If the window has gone meanwhile, the result is dropped.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, devices] {
          if (self) self->ApplyAudioDevices(devices);
        },
        Qt::QueuedConnection);
  });
}

// Refills both lists and corrects stored rows that no longer fit. A list stays disabled when it is
// empty or while its test is running, so the device cannot be changed under the test.
void CDlgTestAVideo::ApplyAudioDevices(const AudioDevices& d) {
  --m_nAudioLoads;
  CComboBoxXP* speakers = Combo(IDC_SPEAKER);
  speakers->clear();
  speakers->addItems(d.players);
  if (m_nPlayer < 0 || m_nPlayer >= d.players.size()) m_nPlayer = 0;
  speakers->setCurrentIndex(d.players.isEmpty() ? -1 : m_nPlayer);
  speakers->setEnabled(!d.players.isEmpty() && !m_bPlaying);
  Button(IDC_PLAY)->Enable(!d.players.isEmpty());
  CComboBoxXP* mics = Combo(IDC_MIC);
  mics->clear();
  mics->addItems(d.captures);
  // An invalid microphone row is replaced in the list but not in m_nCapture. With 3 stored and two
  // devices, the list shows row 0, and OnMicTest then sees 0 differ from 3 and opens row 0.
  const bool captureValid = m_nCapture >= 0 && m_nCapture < d.captures.size();
  mics->setCurrentIndex(d.captures.isEmpty() ? -1 : (captureValid ? m_nCapture : 0));
  mics->setEnabled(!d.captures.isEmpty() && !m_bMicTesting);
  Button(IDC_MIC_TEST)->Enable(!d.captures.isEmpty());
  // Without an engine there are no volumes to read, so sliders and percentages stay as they are.
  if (Audio() != nullptr) {
    ShowVolume(IDC_MIC_VOLUME, std::max(0, AudioParam(AUDIO_PARAM_CAPTURE_VOLUME)));
    ShowVolume(IDC_SPEAKER_VOLUME, std::max(0, AudioParam(AUDIO_PARAM_PLAY_VOLUME)));
    Button(IDC_MIC_TEST)->SetText(GetLangText(2629));
    Button(IDC_PLAY)->SetText(GetLangText(2995));
  }
}

// Keeps slider, remembered volume and percentage label in step. Any id other than the microphone's
// is taken as the speaker's.
void CDlgTestAVideo::ShowVolume(int id, int value) {
  Slider(id)->SetPos(value);
  if (id == IDC_MIC_VOLUME) {
    m_nCaptureVolume = value;
    Label(IDC_MIC_PERCENT)->SetWindowText(QStringLiteral("%1%").arg(value));
  } else {
    m_nPlayVolume = value;
    Label(IDC_SPEAKER_PERCENT)->SetWindowText(QStringLiteral("%1%").arg(value));
  }
}

void CDlgTestAVideo::OnSlider(int id) {
  const bool mic = id == IDC_MIC_VOLUME;
  if (!mic && id != IDC_SPEAKER_VOLUME) return;
  const int pos = Slider(id)->GetPos();
  // The slider stands at the value already shown, so there is nothing to send to the engine.
  if (pos == (mic ? m_nCaptureVolume : m_nPlayVolume)) return;
  IAudioControl* a = Audio();
  if (a == nullptr) return;
  // A volume the engine refuses is neither remembered nor shown.
  if (a->SetParam(mic ? AUDIO_PARAM_CAPTURE_VOLUME : AUDIO_PARAM_PLAY_VOLUME, &pos)) ShowVolume(id, pos);
}

// The choice is stored only when there is an engine to take it. Otherwise it lasts until
// LoadAudioDevices reads the setting again.
void CDlgTestAVideo::OnAgc() {
  m_nAgc = m_nAgc ? 0 : 1;
  Button(IDC_AGC)->SetChecked(m_nAgc);
  if (IAudioControl* a = Audio()) {
    a->SetParam(AUDIO_PARAM_AGC, &m_nAgc);
    kz::profile::WriteString(VideoIni(), "AudioConfig", "AGC", m_nAgc ? "1" : "0");
  }
}

// Starts or stops the microphone test. The start changes the engine's capture mute and local play,
// and StopMicTest puts both back, so each start needs its stop.
void CDlgTestAVideo::OnMicTest() {
  if (m_bMicTesting) {
    StopMicTest(false);
    return;
  }
  if (IAudioControl* a = Audio()) {
    const int row = Combo(IDC_MIC)->currentIndex();
    // The engine may still hold another microphone than the one in the list, so the shown one is
    // opened first. Row -1 means an empty list. This change is not written to the settings.
    if (row >= 0 && row != m_nCapture) {
      a->CloseCapture();
      a->OpenCapture(row);
      m_nCapture = row;
    }
    // Has to be read before the mute is lifted, since this value is what StopMicTest restores.
    m_nSavedMicMute = AudioParam(AUDIO_PARAM_CAPTURE_MUTE);
    const int zero = 0, one = 1;
    if (m_nSavedMicMute == 1) a->SetParam(AUDIO_PARAM_CAPTURE_MUTE, &zero);
    if (AudioParam(AUDIO_PARAM_LOCAL_PLAY) == 0) a->SetParam(AUDIO_PARAM_LOCAL_PLAY, &one);
  }
  Combo(IDC_MIC)->setEnabled(false);
  Button(IDC_MIC_TEST)->SetText(GetLangText(2644));
  m_bMicTesting = true;
  SetTimer(TIMER_MIC_LEVEL, 100);
}

// Mute returns to the value saved at the start, local play to the one read from the settings. The
// destructor passes true to skip the timer and the controls.
void CDlgTestAVideo::StopMicTest(bool closing) {
  if (IAudioControl* a = Audio()) {
    a->SetParam(AUDIO_PARAM_CAPTURE_MUTE, &m_nSavedMicMute);
    if (AudioParam(AUDIO_PARAM_LOCAL_PLAY) != m_nLocalPlay) a->SetParam(AUDIO_PARAM_LOCAL_PLAY, &m_nLocalPlay);
  }
  m_bMicTesting = false;
  if (closing) return;
  KillTimer(TIMER_MIC_LEVEL);
  Combo(IDC_MIC)->setEnabled(Combo(IDC_MIC)->count() > 0);
  Button(IDC_MIC_TEST)->SetText(GetLangText(2629));
  Meter(IDC_MIC_METER)->SetLevel(0);
}

// Starts or stops the test sound. Buffer play is started before the feed timer, so the engine is
// ready when the first block arrives.
void CDlgTestAVideo::OnPlaySound() {
  if (m_bPlaying) {
    StopSound();
    return;
  }
  if (IAudioControl* a = Audio()) {
    // A muted speaker would make the test silent. The host lifts the mute, and StopSound does not
    // set it again.
    if (AudioParam(AUDIO_PARAM_PLAY_MUTE) == 1 && m_host->unmuteSpeaker) m_host->unmuteSpeaker();
    a->StartBufferPlay();
  }
  m_sound.Rewind();
  SetTimer(TIMER_TESTSOUND_FEED, 5);
  Combo(IDC_SPEAKER)->setEnabled(false);
  Button(IDC_PLAY)->SetText(GetLangText(2644));
  m_bPlaying = true;
  SetTimer(TIMER_SPEAKER_LEVEL, 100);
}

// Engine and timers can be stopped in this order because OnTimer runs on the same thread and
// cannot come in between. The rewind leaves the sound at its beginning for the next start.
void CDlgTestAVideo::StopSound() {
  if (IAudioControl* a = Audio()) a->StopBufferPlay();
  KillTimer(TIMER_TESTSOUND_FEED);
  m_sound.Rewind();
  KillTimer(TIMER_SPEAKER_LEVEL);
  Combo(IDC_SPEAKER)->setEnabled(Combo(IDC_SPEAKER)->count() > 0);
  Button(IDC_PLAY)->SetText(GetLangText(2995));
  m_bPlaying = false;
  Meter(IDC_SPEAKER_METER)->SetLevel(0);
}

// Swaps the capture device at once, closing the old one before the new one opens. The row goes to
// the video settings, where LoadAudioDevices reads it back, and the name goes to the client
// settings.
void CDlgTestAVideo::OnMicChanged(int row) {
  if (row < 0 || row == m_nCapture) return;
  m_nCapture = row;
  IAudioControl* a = Audio();
  if (a == nullptr) return;
  a->CloseCapture();
  a->OpenCapture(row);
  kz::profile::WriteString(VideoIni(), "AudioConfig", "Capture", QString::number(row));
  // Endpoint ids are the engine's device names, as the list shows them (no
  // second enumeration on the GUI thread).
  kz::profile::WriteString(g_ConfigManger.GetClientIniPath(), "AudioConfig", "capDevId", Combo(IDC_MIC)->itemText(row));
}

// The speaker's counterpart of OnMicChanged. Without an engine the method leaves before m_nPlayer
// changes, so the same row can be chosen again later.
void CDlgTestAVideo::OnSpeakerChanged(int row) {
  if (row < 0 || row == m_nPlayer) return;
  IAudioControl* a = Audio();
  if (a == nullptr) return;
  a->ClosePlayer();
  a->OpenPlayer(row);
  m_nPlayer = row;
  kz::profile::WriteString(VideoIni(), "AudioConfig", "Player", QString::number(row));
  // Endpoint ids are the engine's device names, as the list shows them (no
  // second enumeration on the GUI thread).
  kz::profile::WriteString(g_ConfigManger.GetClientIniPath(), "AudioConfig", "playDevId", Combo(IDC_SPEAKER)->itemText(row));
}

// --- cameras ------------------------------------------------------------------------------------

void CDlgTestAVideo::LoadVideoDevices() {
  // The list has three sources: the host's own function if it has one, the manager's map, or in
  // g_bVideoCapMode the engine's list. The first two are applied at once, the third arrives later.
  if (m_host->cameras) {
    ApplyCameras(m_host->cameras());
    return;
  }
  XMediaManager* media = m_host->Media();
  if (!g_bVideoCapMode) {
    // The manager's camera map is kept in memory; no device is opened here.
    std::vector<std::pair<int, QString>> list;
    if (media != nullptr)
      for (const auto& [index, item] : media->CaptureMap()) list.emplace_back(index, item.name);
    ApplyCameras(list);
    return;
  }
  // One camera in the meeting: the engine lists every camera, which opens the
  // device nodes, so off the GUI thread; the manager's indexes are looked up
  // on the GUI thread when the list arrives.
  ++m_nCameraLoads;
  QPointer<CDlgTestAVideo> self(this);
  QThreadPool::globalInstance()->start([self] {
    std::vector<ST_CAMERA_DEVICE> devices;
    ::GetCameraList(&devices);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, devices] {
          if (!self) return;
          --self->m_nCameraLoads;
          XMediaManager* m = self->m_host->Media();
          // Each entry pairs a camera index with its name. Without a manager the index is -1,
          // which EnableCamera and ShowPreview take as no camera.
          std::vector<std::pair<int, QString>> list;
          for (const ST_CAMERA_DEVICE& d : devices)
            list.emplace_back(m != nullptr ? m->FindDeviceIndex(d.strPath) : -1, d.strName);
          self->ApplyCameras(list);
        },
        Qt::QueuedConnection);
  });
}

// Fills the list and m_cameraIndex in step, so that a row number serves for both. Code that turns
// a row into a camera relies on this.
void CDlgTestAVideo::ApplyCameras(const std::vector<std::pair<int, QString>>& cameras) {
  CComboBoxXP* list = Combo(IDC_CAMERA);
  list->clear();
  m_cameraIndex.clear();
  for (const auto& [index, name] : cameras) {
    list->addItem(name);
    m_cameraIndex.push_back(index);
  }
  // Disabling the list matters beyond its looks: ShowPreview takes a disabled list as a sign that
  // there is no camera.
  if (list->count() == 0) {
    list->setEnabled(false);
    Button(IDC_CAMERA_SWITCH)->hide();
    Label(IDC_CAMERA_HINT)->hide();
    return;
  }
  list->setEnabled(true);
  if (g_bVideoCapMode) {
    Button(IDC_CAMERA_SWITCH)->hide();
    Label(IDC_CAMERA_HINT)->hide();
    XMediaManager* media = m_host->Media();
    const bool noMap = media != nullptr && media->CaptureMap().empty();
    // Selects the camera in use if it has a row. With g_byCurCapVideoID at 2 and two cameras, row
    // 0 is taken instead, or no row when the manager's map is empty.
    list->setCurrentIndex(g_byCurCapVideoID < list->count() ? g_byCurCapVideoID : (noMap ? -1 : 0));
  } else {
    // The list may arrive while another tab is shown, so the video controls appear only if the
    // video tab is the current one.
    Button(IDC_CAMERA_SWITCH)->setVisible(m_nTab == TAB_VIDEO);
    Label(IDC_CAMERA_HINT)->setVisible(m_nTab == TAB_VIDEO);
    list->setCurrentIndex(0);
  }
  if (m_mask.Test(0)) {
    Button(IDC_CAMERA_SWITCH)->SetChecked(1);
    Control(IDC_PICTURE)->hide();
  } else {
    Button(IDC_CAMERA_SWITCH)->SetChecked(0);
    Control(IDC_PICTURE)->setVisible(m_nTab == TAB_VIDEO);
  }
}

// Opens the chosen camera in the preview tile, provided the video tab is shown, the camera is
// switched on in m_mask and the host has a tree item for this user. A preview already open is
// closed before the next one takes the tile.
void CDlgTestAVideo::ShowPreview() {
  CComboBoxXP* list = Combo(IDC_CAMERA);
  if (m_nTab != TAB_VIDEO || !list->isEnabled()) return;
  int row = list->currentIndex();
  if (g_bVideoCapMode) {
    // In this mode there is a single camera, which has mask row 0 and camera index 0 whatever row
    // the list shows. The host is asked to close its test video of the same id first.
    row = 0;
    if (m_previewId != 0 && m_host->closeTestVideoOf) m_host->closeTestVideoOf(m_previewId);
  }
  // Clearing the id marks the preview as closed, so a later HidePreview does not close it a second
  // time.
  auto closeTile = [this] {
    if (m_previewId != 0 && m_host->previewVideo) m_host->previewVideo(m_previewId, false, m_previewTile);
    m_previewId = 0;
  };
  if (!m_mask.Test(row)) {
    closeTile();
    return;
  }
  const WORD me = m_host->MyUserId();
  // The camera may show in the layout too (a broadcast, the presenter's):
  // the preview has a renderer of its own, so it shows whatever the role.
  if (!m_host->hasTreeItem || !m_host->hasTreeItem(me)) return;
  Control(IDC_PICTURE)->hide();
  closeTile();
  // A row without an entry in m_cameraIndex gives -1, and then no preview is opened.
  const int camera = g_bVideoCapMode ? 0 : (row >= 0 && row < static_cast<int>(m_cameraIndex.size()) ? m_cameraIndex[static_cast<size_t>(row)] : -1);
  if (camera != -1 && m_previewTile != nullptr && m_host->previewVideo) {
    // The media id is the user's id plus the camera index: user 100 with camera 2 gives 102.
    m_previewId = static_cast<WORD>(me + camera);
    m_host->previewVideo(m_previewId, true, m_previewTile);
    m_previewTile->ShowWindow(true);
  }
}

// May be called with no preview open; the id of 0 then skips the host. The placeholder returns
// only on the video tab, which is why SelectTab sets m_nTab first.
void CDlgTestAVideo::HidePreview() {
  if (m_previewId != 0 && m_host->previewVideo) m_host->previewVideo(m_previewId, false, m_previewTile);
  m_previewId = 0;
  if (m_previewTile != nullptr) m_previewTile->ShowWindow(false);
  Control(IDC_PICTURE)->setVisible(m_nTab == TAB_VIDEO);
}

// Leaves the tile and the placeholder as they are when no preview is open.
void CDlgTestAVideo::ClosePreview() {
  if (m_previewId != 0) HidePreview();
}

// An id of 0 is turned away because m_previewId is also 0 when nothing is open, and the two would
// match.
void CDlgTestAVideo::ClosePreviewOf(WORD mediaId) {
  if (mediaId != 0 && m_previewId == mediaId) HidePreview();
}

// The host's function takes precedence over the media manager. An index of -1 stands for a row
// without a camera and is ignored.
void CDlgTestAVideo::EnableCamera(int camera, int on) {
  if (camera == -1) return;
  if (m_host->enableVideo) {
    m_host->enableVideo(camera, on);
  } else if (XMediaManager* media = m_host->Media()) {
    media->EnableVideo(camera, on);
  }
}

void CDlgTestAVideo::SendDeviceState() {
  if (m_host->sendDeviceState) {
    m_host->sendDeviceState();
  } else if (XMediaManager* media = m_host->Media()) {
    media->SendDeviceState();
  }
}

// Sends the device state and then tells the host whether a camera is on. In g_bVideoCapMode the
// current row decides, otherwise one camera that is on is enough: with three rows and only row 1
// set, the host gets true.
void CDlgTestAVideo::UpdateCameraState() {
  SendDeviceState();
  const int rows = Combo(IDC_CAMERA)->count();
  const bool any = g_bVideoCapMode ? m_mask.Test(Combo(IDC_CAMERA)->currentIndex()) : m_mask.AnyOf(rows);
  if (m_host->setCameraState) m_host->setCameraState(any);
}

// Turns the chosen camera on or off. The mask is changed first because ShowPreview reads it to
// decide whether to open the tile.
void CDlgTestAVideo::OnCameraSwitch() {
  const int row = Combo(IDC_CAMERA)->currentIndex();
  if (row < 0) return;
  const int camera = row < static_cast<int>(m_cameraIndex.size()) ? m_cameraIndex[static_cast<size_t>(row)] : -1;
  if (m_mask.Test(row)) {
    m_mask.Set(row, false);
    EnableCamera(camera, 0);
    Button(IDC_CAMERA_SWITCH)->SetChecked(0);
    HidePreview();
  } else {
    m_mask.Set(row, true);
    EnableCamera(camera, 1);
    Button(IDC_CAMERA_SWITCH)->SetChecked(1);
    ShowPreview();
  }
  UpdateCameraState();
}

// Moves the preview to another camera without turning any camera on or off. If the new one is off,
// the placeholder shows instead.
void CDlgTestAVideo::OnCameraChanged(int row) {
  if (row < 0) return;
  if (m_mask.Test(row)) {
    if (XMediaManager* media = m_host->Media()) {
      // In this mode the engine must change its one camera before the preview opens, since the
      // preview uses camera index 0 for whichever is active.
      if (g_bVideoCapMode) media->SwitchCurCapVideo(row);
    }
    ShowPreview();
    Button(IDC_CAMERA_SWITCH)->SetChecked(1);
  } else {
    Button(IDC_CAMERA_SWITCH)->SetChecked(0);
    HidePreview();
  }
  UpdateCameraState();
}

// Switches the cameras as a whole, going through at most eight rows: with ten cameras, rows 8 and
// 9 are left untouched. It sends the device state but does not call the host's setCameraState.
void CDlgTestAVideo::SetAllCameras(BOOL on) {
  const int rows = Combo(IDC_CAMERA)->count();
  if (on) {
    Button(IDC_CAMERA_SWITCH)->SetChecked(1);
    if (g_bVideoCapMode) {
      // All eight bits are set, so the mask reads as on for whichever row is chosen, while the
      // engine is told just once, for camera 0.
      m_mask.SetAll(0xFF);
      EnableCamera(0, 1);
    } else {
      for (int row = 0; row < rows && row < 8; ++row) {
        // A camera that is already on is not enabled a second time.
        if (m_mask.Test(row)) continue;
        m_mask.Set(row, true);
        EnableCamera(m_cameraIndex[static_cast<size_t>(row)], 1);
      }
    }
    ShowPreview();
  } else {
    for (int row = 0; row < rows && row < 8; ++row) {
      m_mask.Set(row, false);
      EnableCamera(m_cameraIndex[static_cast<size_t>(row)], 0);
    }
    Button(IDC_CAMERA_SWITCH)->SetChecked(0);
  }
  SendDeviceState();
}

// --- format probe -------------------------------------------------------------------------------

void CDlgTestAVideo::OnSystemTab() {
  // A click on the system tab while it is shown repeats a probe that ended before the last format,
  // which SelectTab would ignore. After a full run the click changes nothing.
  if (m_nTab == TAB_SYSTEM && !m_bLastFormat && !m_bProbeRunning)
    StartProbe();
  else
    SelectTab(TAB_SYSTEM);
}

// Tries to open one test file per format from the program's folder on a thread of its own. While
// the host reports media share state 1, it shows a text instead and starts nothing.
void CDlgTestAVideo::StartProbe() {
  if (m_host->mediaShareState && m_host->mediaShareState() == 1) {
    Label(IDC_PROBE_LABEL)->SetWindowText(GetLangText(2137));
    Label(IDC_PROBE_LABEL)->show();
    return;
  }
  if (m_bProbeRunning) return;
  // Assigning to a std::thread that is still joinable ends the program, so an old thread has to be
  // joined before m_probe is set again.
  JoinProbe();  // a finished run's thread
  m_bProbeRunning = true;
  m_bLastFormat = false;
  m_nFrame = 0;
  static_cast<CStaticImage*>(Control(IDC_PROBE_PICTURE))->SetImage(g_ConfigManger.LoadScaledPNG(1042));
  Label(IDC_PROBE_LABEL)->hide();
  Button(IDC_DOWNLOAD)->hide();
  SetTimer(TIMER_PROBE_ANIMATION, 200);
  // Cleared before the thread starts; a stop request left from the last run would end the loop at
  // once.
  m_bStopProbe = false;
  // Read here and copied into the thread, which then has no need of the configuration object.
  const QString dir = g_ConfigManger.GetExeDir();
  m_probe = std::thread([this, dir] {
    // The stop flag is looked at between formats, so an open already under way is finished first.
    for (int i = 0; i < kProbeFormatCount && !m_bStopProbe; ++i) {
      m_results[static_cast<size_t>(i)] = 0;
      const QString path = dir + QStringLiteral("test.") + QString::fromLatin1(kProbeFormats[static_cast<size_t>(i)]);
      // Format i is reported as step i + 2, so the first is 2 and the fifth is 6, while 1 is kept
      // for the end. It is posted before the attempt, so the label names the format being tried.
      PostMessage(WM_PROBE_PROGRESS, static_cast<WPARAM>(i + 2), 0);
      if (ProbeOpen(path)) m_results[static_cast<size_t>(i)] = 1;
    }
    // Also posted after a stop, because this message is what clears m_bProbeRunning and gets the
    // thread joined.
    if (m_bProbeRunning) PostMessage(WM_PROBE_PROGRESS, 1, 0);
  });
}

// Does not wait, so the window stays responsive. The thread leaves its loop by itself and then
// posts its closing message.
void CDlgTestAVideo::StopProbe() {
  m_bStopProbe = true;
  KillTimer(TIMER_PROBE_ANIMATION);
}

// Blocks until the thread has ended. With no thread to wait for, it returns at once, so repeated
// calls do no harm.
void CDlgTestAVideo::JoinProbe() {
  if (m_probe.joinable()) m_probe.join();
}

// Handles step 1 as the end of the run and steps 2 to 6 as the formats in turn.
void CDlgTestAVideo::OnProbeMessage(WPARAM step) {
  // Done before the tab is checked, so a run that ends after the user has left the tab is still
  // closed and can be started again.
  if (step == 1) {
    m_bProbeRunning = false;
    JoinProbe();
  }
  if (m_nTab != TAB_SYSTEM) return;
  CTransparentStatic* label = Label(IDC_PROBE_LABEL);
  label->show();
  if (step >= 2 && step <= 6) {
    label->SetWindowText(FormatLangText(2032, {QString::fromLatin1(kProbeFormats[step - 2])}));
    // Notes that the run got as far as the fifth format. SummarizeProbe receives this, and
    // OnSystemTab uses it to decide whether a click repeats the probe.
    if (step == 6) m_bLastFormat = true;
    return;
  }
  KillTimer(TIMER_PROBE_ANIMATION);
  // The thread was joined above, so the results no longer change while they are copied.
  std::array<int, kProbeFormatCount> results{};
  for (int i = 0; i < kProbeFormatCount; ++i) results[static_cast<size_t>(i)] = m_results[static_cast<size_t>(i)];
  const ProbeSummary s = SummarizeProbe(m_bLastFormat, results);
  // Text 2041 has a place for the failed formats; the other texts are shown as they are.
  label->SetWindowText(s.text == 2041 ? FormatLangText(2041, {s.failed}) : GetLangText(static_cast<UINT>(s.text)));
  static_cast<CStaticImage*>(Control(IDC_PROBE_PICTURE))->SetImage(g_ConfigManger.LoadScaledPNG(s.image));
  Control(IDC_PROBE_PICTURE)->update();
  Button(IDC_DOWNLOAD)->setVisible(s.download);
}

void CDlgTestAVideo::OnDownload() {
  // The address is cut to 259 characters first and trimmed afterwards, so a setting of blanks
  // counts as empty and the click does nothing.
  const QString url =
      kz::profile::ReadString(g_ConfigManger.GetClientIniPath(), "feedback", "Decodeurl").left(259).trimmed();
  if (url.isEmpty()) return;
  // Only an http(s) address goes to the desktop's handler.
  if (!OpenWebAddress(url)) LOG_WARN("decoder address refused: %s", qUtf8Printable(url));
}
