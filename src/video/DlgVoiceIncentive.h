// The speaking tag: while voice activation is on, the participant who speaks
// is marked for a moment, with a small tag at the top right of his video tile
// when his video is on screen, or with a banner of his title at the top of
// the video area when it is not. The tag hides itself 1500 ms after it was
// shown unless the same participant keeps speaking (then 2500 ms after the
// last report). A corner tag also switches on the renderer's highlight of
// that video, and only while it is shown.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "platform/core/WinTypes.h"
#include "views/MainWindowChildViews.h"

class CDlgVideo;
class CTransparentStatic;

namespace kz::video {

// Forms of the tag.
constexpr int TAG_BANNER = 1;
constexpr int TAG_CORNER = 2;

// Where the tag goes (screen coordinates, s the interface scale).
RECT BannerRect(const RECT& mainWindow, int panelWidth, bool fullVideoOrScreen, double s);
RECT CornerRect(const RECT& tile, double s);

// One-shot timer of the tag (a fake one in tests).
class ITagTimer {
 public:
  virtual ~ITagTimer() = default;
  virtual void Start(int ms, std::function<void()> fire) = 0;
  virtual void Stop() = 0;
};

// What the tag needs of the meeting window.
class IVoiceTagSite {
 public:
  virtual ~IVoiceTagSite() = default;
  virtual RECT MainWindowRect() = 0;
  virtual int PanelWidth() = 0;
  virtual bool IsFullVideo() = 0;
  virtual bool IsFullScreen() = 0;
  virtual QString MediaTitle(WORD mediaId) = 0;
  // The layout tile showing the media id, or null.
  virtual CDlgVideo* TileOf(WORD mediaId) = 0;
  virtual bool IsVideoBroadcast(WORD mediaId) = 0;
  virtual void SetHighlight(WORD mediaId, bool on) = 0;
  // Reports are ignored in picture-in-picture layout unless the display kind is 2.
  virtual bool IgnoresSpeakers() = 0;
};

}  // namespace kz::video

class XMainFrame;
namespace kz::views {
class IMainWindowView;
}

class CDlgVoiceIncentive : public QWidget, public kz::views::IVoiceIncentiveWnd {
  Q_OBJECT
 public:
  static constexpr int kShowMs = 1500;
  static constexpr int kKeepMs = 2500;

  CDlgVoiceIncentive(kz::video::IVoiceTagSite* site, QWidget* parent = nullptr,
                     std::unique_ptr<kz::video::ITagTimer> timer = nullptr);
  ~CDlgVoiceIncentive() override;

  // --- IVoiceIncentiveWnd ------------------------------------------------------
  QWidget* Widget() override { return this; }
  void ReloadTexts() override;
  WORD GetSpeakerID() const override { return m_nMediaID > 0 ? static_cast<WORD>(m_nMediaID) : 0; }
  void HideSpeaker() override;
  // kind nonzero: the banner; 0: the tag at the tile's corner.
  void ShowSpeaker(int banner, WORD mediaId) override;
  bool KeepShowing(WORD mediaId) override;
  void Reposition(const RECT& rect, int bannerCall) override;

  // The media engine reported a speaker: keep, or show in the fitting form.
  void OnSpeakerNotify(WORD mediaId);
  int GetForm() const { return m_nForm; }
  int GetStoredID() const { return m_nMediaID; }
  QString GetText() const;
  // The tag keeps a site made for it.
  void AdoptSite(std::unique_ptr<kz::video::IVoiceTagSite> site) { m_ownedSite = std::move(site); }
  // The tag's rectangle in screen coordinates.
  RECT GetScreenRect() const;

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  void MoveToScreen(const RECT& rc, bool resize);
  void PlaceLabel(int w, int h);
  void DetachFrom(WORD mediaId);
  double Scale() const;

  kz::video::IVoiceTagSite* m_pSite;
  std::unique_ptr<kz::video::IVoiceTagSite> m_ownedSite;
  std::unique_ptr<kz::video::ITagTimer> m_timer;
  CTransparentStatic* m_label = nullptr;
  int m_nForm = kz::video::TAG_BANNER;
  int m_nMediaID = -1;
};

namespace kz::video {
// The meeting window's speaking tag: a child of the main window, with the
// window, its layout and the conference controller as its site.
CDlgVoiceIncentive* CreateVoiceIncentive(QWidget* mainWidget, kz::views::IMainWindowView* mainView,
                                         XMainFrame* frame, std::function<int()> panelWidth);
}  // namespace kz::video
