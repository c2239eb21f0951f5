// The presenter's player bar over the media window: mute, play / pause, the
// seek bar with position and length, volume, the quality pop-up (smooth,
// standard, high) and the folder button. A frameless translucent window that
// composes its whole face into one surface; the parts are hit-tested
// rectangles, the sliders plain values 0..10000.
#pragma once

#include <QFont>
#include <QRect>
#include <QString>
#include <functional>

#include "chat_share/MediaShareLogic.h"
#include "ui/KZDialogEx.h"
#include "views/ChatShareViews.h"

class CDlgMediaPlay;

class CDlgMediaControl : public CKZDialogEx, public kz::share::IPlayerBar {
  Q_OBJECT
 public:
  enum Part { PART_MUTE, PART_PLAY, PART_QUALITY, PART_FOLDER, PART_VOLUME, PART_SEEK, PART_COUNT };

  explicit CDlgMediaControl(QWidget* parent = nullptr);
  void SetPlayer(CDlgMediaPlay* player) { m_pPlayer = player; }
  // The quality pop-up, a child window of this bar (destroyed with it).
  void SetQualityPop(kz::views::IMediaQualityPop* pop);
  kz::views::IMediaQualityPop* QualityPop() const { return m_pQualityPop; }

  // IPlayerBar
  void SetPlayState(BYTE paused) override;
  void SetDuration(double seconds) override;
  void SetPosition(double seconds) override;
  BYTE IsDragging() const override { return m_bSeekDrag; }
  int GetVolume() const override { return m_nVolume; }
  void ShowBar(bool show) override;

  void ReloadTexts();

  // A caption as the bar draws it, centred on one line in a part: in the
  // bar's font, or a smaller one (down to three quarters of it) where that
  // lets the whole caption fit, else cut at its end with an ellipsis.
  struct Caption {
    QFont font;
    QString text;
  };
  static Caption FitCaption(const QFont& font, const QString& text, int width);
  // The quality button's caption for level 0, 1 or 2, in the current language.
  static QString QualityCaption(int level);

  // The parts' rectangles in client coordinates, and a slider's channel.
  QRect PartRect(Part part) const;
  QRect ChannelRect(Part slider) const;

  // Input, in client coordinates (the mouse handlers and tests call these).
  void OnMute();
  void OnPlayPause();
  void OnQuality();
  void OnFolder();
  void OnSeekReleased(int x);
  void OnVolumeReleased(int x);
  void OnQualityCommand(UINT id);
  // 0 smooth, 1 standard, 2 high (the menu ids and the pop-up's levels).
  void ChooseQuality(int level);

  int GetSeekPos() const { return m_nSeekPos; }
  int GetQualityLevel() const { return m_nQualityLevel; }
  bool IsMuted() const { return m_bMuted; }
  QString PositionText() const { return m_strPosition; }
  QString LengthText() const { return m_strLength; }
  BYTE PlayStateShown() const { return m_byPlayState; }

  // The volume that unmuting restores, shared by every bar of the process.
  static int s_nLastMediaVolume;

 protected:
  BOOL OnInitDialog() override;
  void DrawItems(bool bAll) override;
  void OnTimer(UINT id) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void hideEvent(QHideEvent* e) override;

 private:
  void DrawSlider(QPainter& p, Part part, int value, bool thumb);
  void Dirty(Part part);
  void RedrawBar(bool full);

  CDlgMediaPlay* m_pPlayer = nullptr;
  kz::views::IMediaQualityPop* m_pQualityPop = nullptr;
  QString m_strPosition = QStringLiteral("00:00:00");
  QString m_strLength = QStringLiteral("00:00:00");
  double m_dLength = 0;
  int m_nQualityLevel = 1;
  BYTE m_byPlayState = 1;
  BYTE m_bSeekDrag = 0;
  bool m_bMuted = false;
  int m_nVolume = kz::share::kSliderMax;
  int m_nSeekPos = 0;
  bool m_dirty[PART_COUNT + 2] = {};  // the parts, then the two time texts
  bool m_bPressSeek = false;
};
