/*
 * Shows who is speaking, as a banner over the video area or as a tag in the corner of a tile.
 * OnSpeakerNotify first lets KeepShowing prolong a tag that still fits, and otherwise picks a form
 * and calls ShowSpeaker, which places the widget and starts the one-shot timer. When the timer
 * fires, HideSpeaker removes the highlight, detaches the tag from its tile and clears the stored
 * id. m_nMediaID and m_nForm are the shared state: an id of 0 or below means that no speaker is
 * stored. The window is reached through IVoiceTagSite, implemented here by CMainWindowTagSite.
 */
#include "video/DlgVoiceIncentive.h"

#include <QPainter>
#include <QTimer>

#include "Common/AppInfo.h"
#include "Common/ConfigManger.h"
#include "Common/LangText.h"
#include "Common/SkinStyle.h"
#include "components/media/MediaControl.h"
#include "conference/MainFrame.h"
#include "video/LayoutManager.h"
#include "video/MainFrameVideo.h"
#include "views/AppShellViews.h"
#include "views/IMediaManagerService.h"
#include "Common/LangText.h"
#include "platform/widgets/WndBase.h"
#include "ui/ControlStateRules.h"
#include "ui/TransparentStatic.h"
#include "video/DlgVideo.h"

namespace kz::video {

// Centres a 320 by 32 banner, leaving out the panel's width unless the video is full. With a
// window 1280 wide at 0, a panel of 240 and s = 1, left is (1280 - 240 - 320) / 2 = 360; in the
// full case it is 480, and the top moves from 90 to 120.
RECT BannerRect(const RECT& W, int panelWidth, bool fullVideoOrScreen, double s) {
  const int w = static_cast<int>(320 * s);
  const int h = static_cast<int>(32 * s);
  int top = static_cast<int>(90 * s);
  int left = ((W.right - W.left - panelWidth) - w) / 2;
  if (fullVideoOrScreen) {
    top = static_cast<int>(120 * s);
    left = ((W.right - W.left) - w) / 2;
  }
  return RECT{W.left + left, W.top + top, W.left + left + w, W.top + top + h};
}

// Starting 80 from the right edge with a width of 75 leaves a margin of 5. For a tile with right
// 640 and top 0 at s = 1 the result is 560, 5, 635, 32.
RECT CornerRect(const RECT& T, double s) {
  const int x = T.right - static_cast<int>(80 * s);
  const int y = T.top + static_cast<int>(5 * s);
  return RECT{x, y, x + static_cast<int>(75 * s), y + static_cast<int>(27 * s)};
}

namespace {
class CQtTagTimer final : public ITagTimer {
 public:
  CQtTagTimer() { m_timer.setSingleShot(true); }
  void Start(int ms, std::function<void()> fire) override {
    m_timer.stop();
    // Drops the callback of the previous Start. Without this, connections would pile up and one
    // timeout would run several callbacks.
    QObject::disconnect(&m_timer, nullptr, nullptr, nullptr);
    QObject::connect(&m_timer, &QTimer::timeout, std::move(fire));
    m_timer.start(ms);
  }
  void Stop() override { m_timer.stop(); }

 private:
  QTimer m_timer;
};
}  // namespace

}  // namespace kz::video

using kz::video::TAG_BANNER;
using kz::video::TAG_CORNER;

// The site pointer is not owned unless AdoptSite is called as well, so a site passed in directly
// must outlive its use here. Passing a timer replaces the default Qt one.
CDlgVoiceIncentive::CDlgVoiceIncentive(kz::video::IVoiceTagSite* site, QWidget* parent,
                                       std::unique_ptr<kz::video::ITagTimer> timer)
    : QWidget(parent), m_pSite(site), m_timer(std::move(timer)) {
  if (!m_timer) m_timer = std::make_unique<kz::video::CQtTagTimer>();
  // Mouse events go to the widgets underneath, so the tag does not block clicks on the video.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  m_label = new CTransparentStatic(this, 1392);
  m_label->SetAlignCenter()->SetTextColor(RGB(255, 255, 255))->SetLineAlignment(1);
  hide();
}

CDlgVoiceIncentive::~CDlgVoiceIncentive() {
  m_timer->Stop();
}

double CDlgVoiceIncentive::Scale() const { return kz::ui::SafeScale(g_fExchangePW); }

QString CDlgVoiceIncentive::GetText() const { return m_label->GetWindowText(); }

void CDlgVoiceIncentive::ReloadTexts() {
  // The corner text is fixed and can be reloaded alone. The banner text also contains the
  // speaker's title and is put together in ShowSpeaker.
  if (m_nForm == TAG_CORNER) m_label->SetWindowText(GetLangText(3214));
}

void CDlgVoiceIncentive::paintEvent(QPaintEvent* /*e*/) {
  QPainter p(this);
  p.fillRect(rect(), QColor(67, 138, 244));
}

RECT CDlgVoiceIncentive::GetScreenRect() const {
  // For a top-level widget pos() is already in screen coordinates; for a child it is relative to
  // the parent and must be mapped.
  const QPoint tl = isWindow() || parentWidget() == nullptr ? pos() : parentWidget()->mapToGlobal(pos());
  return RECT{tl.x(), tl.y(), tl.x() + width(), tl.y() + height()};
}

void CDlgVoiceIncentive::MoveToScreen(const RECT& rc, bool resizeToo) {
  QPoint tl(rc.left, rc.top);
  // The tag is a child of the main window: screen places become its own.
  if (!isWindow() && parentWidget() != nullptr) tl = parentWidget()->mapFromGlobal(tl);
  if (resizeToo)
    setGeometry(tl.x(), tl.y(), rc.right - rc.left, rc.bottom - rc.top);
  else
    move(tl);
}

// Centres the label using the widget's current size, so it has to follow the resizing move. A 200
// by 20 label in a 320 by 32 banner lands at 60, 6.
void CDlgVoiceIncentive::PlaceLabel(int w, int h) {
  m_label->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
}

// Clears the link only if the tile still points to this tag, so another tag set there in the
// meantime is left alone. The caller must have checked m_pSite.
void CDlgVoiceIncentive::DetachFrom(WORD mediaId) {
  if (CDlgVideo* tile = m_pSite->TileOf(mediaId))
    if (tile->GetVoiceTag() == this) tile->SetVoiceTag(nullptr);
}

void CDlgVoiceIncentive::ShowSpeaker(int banner, WORD mediaId) {
  if (m_pSite == nullptr) return;
  const double s = Scale();
  // The previous speaker's highlight and tile link are undone before the id is overwritten,
  // because afterwards nothing would tell which tile to clean up.
  if (m_nMediaID > 0) {
    const WORD previous = static_cast<WORD>(m_nMediaID);
    m_pSite->SetHighlight(previous, false);
    CDlgVideo* tile = m_pSite->TileOf(previous);
    if (tile == nullptr) {
      // The id stays stored until the pending timer clears it.
      hide();
      return;
    }
    if (tile->GetVoiceTag() == this) tile->SetVoiceTag(nullptr);
  }
  m_nMediaID = mediaId;
  if (banner) {
    const bool full = m_pSite->IsFullVideo() || m_pSite->IsFullScreen();
    // The size is set too, because the widget may still have the measurements of the corner form.
    MoveToScreen(kz::video::BannerRect(m_pSite->MainWindowRect(), m_pSite->PanelWidth(), full, s), true);
    m_label->SetWindowText(QStringLiteral("%1 %2").arg(m_pSite->MediaTitle(mediaId), GetLangText(3214)));
    PlaceLabel(static_cast<int>(200 * s), static_cast<int>(20 * s));
    m_nForm = TAG_BANNER;
  } else {
    CDlgVideo* tile = m_pSite->TileOf(mediaId);
    if (tile == nullptr) {
      hide();
      return;
    }
    tile->SetVoiceTag(this);
    const RECT T = kz::wnd::GetWindowRect(tile);
    // A tile of at most one pixel in either direction has no usable place, so the tag stays where
    // it was.
    if (T.right - T.left > 1 && T.bottom - T.top > 1) MoveToScreen(kz::video::CornerRect(T, s), true);
    m_label->SetWindowText(GetLangText(3214));
    PlaceLabel(static_cast<int>(60 * s), static_cast<int>(20 * s));
    m_nForm = TAG_CORNER;
    m_pSite->SetHighlight(mediaId, true);
  }
  update();
  // Brings the tag above its sibling widgets, which could otherwise cover it.
  raise();
  show();
  m_timer->Start(kShowMs, [this] {
    m_timer->Stop();
    HideSpeaker();
  });
}

// Returns true if the tag shown was prolonged. A different speaker, or a form that no longer
// matches the broadcast state, gives false, and OnSpeakerNotify then chooses the form anew. Start
// replaces the running period, so the time counts from the latest report.
bool CDlgVoiceIncentive::KeepShowing(WORD mediaId) {
  if (m_pSite == nullptr || m_nMediaID <= 0 || mediaId != m_nMediaID) return false;
  const bool broadcast = m_pSite->IsVideoBroadcast(mediaId);
  if ((m_nForm == TAG_BANNER && broadcast) || (m_nForm == TAG_CORNER && !broadcast)) return false;
  m_timer->Start(kKeepMs, [this] {
    m_timer->Stop();
    HideSpeaker();
  });
  return true;
}

void CDlgVoiceIncentive::HideSpeaker() {
  if (m_nMediaID > 0 && m_pSite != nullptr) {
    // The id must be read before it is reset below, since both the highlight and the tile are
    // looked up by it.
    const WORD id = static_cast<WORD>(m_nMediaID);
    m_pSite->SetHighlight(id, false);
    DetachFrom(id);
    hide();
  }
  m_nMediaID = 0;
}

// bannerCall says which form the rectangle is meant for, and a call for the other form is ignored.
// A banner call with an empty width falls back to the main window's rectangle. Only the position
// changes, as ShowSpeaker has set the size.
void CDlgVoiceIncentive::Reposition(const RECT& rect, int bannerCall) {
  if (m_pSite == nullptr) return;
  if (m_nForm == TAG_BANNER && bannerCall) {
    const RECT W = rect.right - rect.left < 1 ? m_pSite->MainWindowRect() : rect;
    const bool full = m_pSite->IsFullVideo() || m_pSite->IsFullScreen();
    MoveToScreen(kz::video::BannerRect(W, m_pSite->PanelWidth(), full, Scale()), false);
  } else if (m_nForm == TAG_CORNER && !bannerCall) {
    if (m_pSite->IsFullScreen()) {
      HideSpeaker();
      return;
    }
    MoveToScreen(kz::video::CornerRect(rect, Scale()), false);
  }
}

void CDlgVoiceIncentive::OnSpeakerNotify(WORD mediaId) {
  if (m_pSite == nullptr || mediaId == 0 || m_pSite->IgnoresSpeakers()) return;
  if (KeepShowing(mediaId)) return;
  CDlgVideo* tile = m_pSite->IsVideoBroadcast(mediaId) ? m_pSite->TileOf(mediaId) : nullptr;
  // The corner form needs a broadcast video that has a tile with its name visible; everything else
  // gets the banner.
  const bool corner = tile != nullptr && tile->IsNameVisible();
  ShowSpeaker(corner ? 0 : 1, mediaId);
}

namespace kz::video {
namespace {

// Adapts the main window to the tag's site interface. The pointers may be null, and each lookup
// then yields an empty rectangle, false, an empty title or no tile.
class CMainWindowTagSite final : public IVoiceTagSite {
 public:
  CMainWindowTagSite(QWidget* main, kz::views::IMainWindowView* view, XMainFrame* frame, std::function<int()> panel)
      : m_main(main), m_view(view), m_frame(frame), m_panel(std::move(panel)) {}

  RECT MainWindowRect() override { return m_main != nullptr ? kz::wnd::GetWindowRect(m_main) : RECT{}; }
  int PanelWidth() override { return m_panel ? m_panel() : 0; }
  bool IsFullVideo() override {
    XLayoutManager* layout = Layout();
    return layout != nullptr && layout->IsFullVideo() != 0;
  }
  bool IsFullScreen() override { return m_view != nullptr && m_view->IsFullScreen(); }
  QString MediaTitle(WORD mediaId) override {
    XLayoutManager* layout = Layout();
    XMainFrameVideo* video = layout != nullptr ? layout->GetControllerVideo() : nullptr;
    return video != nullptr ? video->GetMediaTitle(mediaId) : QString();
  }
  CDlgVideo* TileOf(WORD mediaId) override {
    XLayoutManager* layout = Layout();
    if (layout == nullptr || mediaId == 0) return nullptr;
    const int i = layout->FindVideoIndex(mediaId);
    // A negative index means that the id is not in the layout. The cast also gives null when the
    // window there is not a CDlgVideo.
    return i >= 0 ? dynamic_cast<CDlgVideo*>(layout->GetVideoWnd(i)) : nullptr;
  }
  bool IsVideoBroadcast(WORD mediaId) override { return m_view != nullptr && m_view->IsVideoBroadcast(mediaId) != 0; }
  void SetHighlight(WORD mediaId, bool on) override {
    kz::views::IMediaManagerService* media = m_frame != nullptr ? m_frame->GetMediaManager() : nullptr;
    IMediaControl* control = media != nullptr && mediaId != 0 ? media->GetMediaObject(mediaId) : nullptr;
    if (IVideoRender* render = control != nullptr ? control->GetVideoRender(mediaId) : nullptr)
      render->SetHighlight(on);
  }
  bool IgnoresSpeakers() override { return false; }

 private:
  // Fetched anew on each call instead of being stored, so the current layout manager is used.
  XLayoutManager* Layout() {
    return m_view != nullptr ? dynamic_cast<XLayoutManager*>(m_view->GetLayoutManager()) : nullptr;
  }
  QWidget* m_main;
  kz::views::IMainWindowView* m_view;
  XMainFrame* m_frame;
  std::function<int()> m_panel;
};

}  // namespace

CDlgVoiceIncentive* CreateVoiceIncentive(QWidget* mainWidget, kz::views::IMainWindowView* mainView,
                                         XMainFrame* frame, std::function<int()> panelWidth) {
  auto site = std::make_unique<CMainWindowTagSite>(mainWidget, mainView, frame, std::move(panelWidth));
  auto* tag = new CDlgVoiceIncentive(site.get(), mainWidget);
  // The tag already holds the raw pointer; moving the unique_ptr hands over ownership without
  // moving the object, so that pointer stays valid.
  tag->AdoptSite(std::move(site));
  return tag;
}

}  // namespace kz::video
