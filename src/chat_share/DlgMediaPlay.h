// The media window: the presenter shares a local audio or video file from
// here and drives it with the player bar; everybody else sees the shared
// file's picture. The picture comes from the media engine's renderer through
// the window's video surface; the share itself is CMediaShareLogic.
#pragma once

#include <QImage>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>

#include "chat_share/DlgMediaControl.h"
#include "chat_share/MediaShareLogic.h"
#include "components/media/VideoSurface.h"
#include "platform/widgets/DialogBase.h"
#include "views/ChatShareViews.h"

class CBitSlider;
class CDlgPopSwitch;
class CTransparentStatic;
class CXEBmpButton;
class XMainFrame;

class CDlgMediaPlay : public kz::CDialogBase,
                      public kz::views::IMediaPlayView,
                      public kz::media::IVideoSurface {
  Q_OBJECT
 public:
  // host: the meeting and media engine (the window keeps it).
  CDlgMediaPlay(QWidget* parent, std::unique_ptr<kz::share::IMediaShareHost> host);
  ~CDlgMediaPlay() override;

  // The file chooser (a file dialog by default; tests give their own).
  void SetFileChooser(std::function<QString(QWidget*)> chooser) { m_chooseFile = std::move(chooser); }

  int StartMediaPlay();
  // IMediaPlayView
  void DetachRender() override;
  void StopMediaPlay() override;
  void StopMediaRecv() override;
  void SetRender(void* render);

  void SetQualityLevel(int level);
  void Play();
  void Pause();
  void Seek(double seconds);
  void SetVolume(int attenuation);
  void OpenAndShare();
  void ReloadTexts() override;
  void OnCommand(UINT id);

  void ApplyAspect(int mode);
  int AspectMode() const { return m_nAspectMode; }
  RECT DrawRect() const { return m_rcDraw; }
  CDlgMediaControl* ControlBar() const { return m_pBar; }
  CDlgPopSwitch* AspectList() const { return m_pAspectList; }
  kz::share::CMediaShareLogic& Logic() { return *m_logic; }
  // Opens the aspect list at a screen point (the right button does this).
  void ShowAspectList(POINT screen);
  bool IsNarrow() const { return m_bNarrow; }

  // The buttons, notice and track bar the window kept from its first design:
  // hidden, or below the picture where nobody sees them; their commands still
  // work. Null for an id the window does not have.
  CXEBmpButton* LegacyButton(int id) const;
  CTransparentStatic* Notice() const { return m_notice; }
  CBitSlider* TrackBar() const { return m_track; }

  // IVideoSurface
  void PresentVideoFrame(const QImage& frame, const RECT& rect, bool highlight) override;

 protected:
  BOOL OnInitDialog() override;
  void OnTimer(UINT id) override;
  void resizeEvent(QResizeEvent* e) override;
  void moveEvent(QMoveEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  bool PreTranslateKey(QKeyEvent* e) override;

 private:
  void LayoutControls();
  void CreateLegacyControls();
  // leader: placed around the picture, else all hidden.
  void LayoutLegacyControls(bool leader);
  void ReloadLegacyTexts();
  void PlaceBar();
  void ApplyAspectIfRender();
  bool IsLeader() const;

  std::unique_ptr<kz::share::IMediaShareHost> m_host;
  std::unique_ptr<kz::share::CMediaShareLogic> m_logic;
  std::function<QString(QWidget*)> m_chooseFile;
  CDlgMediaControl* m_pBar = nullptr;
  CDlgPopSwitch* m_pAspectList = nullptr;
  int m_nAspectMode = kz::share::ASPECT_FILL;
  bool m_bNarrow = false;
  RECT m_rcDraw{};
  QImage m_frame;
  std::map<int, CXEBmpButton*> m_legacy;
  CTransparentStatic* m_notice = nullptr;
  CBitSlider* m_track = nullptr;
};

// The host of a window in the meeting: the conference controller and the
// media device manager of the running meeting.
std::unique_ptr<kz::share::IMediaShareHost> MakeMediaShareHost(XMainFrame* frame, QWidget* mainWindow,
                                                               std::function<void(UINT)> postCommand);
