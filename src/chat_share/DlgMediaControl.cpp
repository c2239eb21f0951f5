/*
 * Draws the presenter's player bar and turns mouse input on it into calls to the attached media
 * window. State reaches the bar through SetPlayState, SetDuration and SetPosition, which store a
 * value, flag the parts it affects in m_dirty and ask for a partial redraw. DrawItems then
 * repaints the flagged parts and clears their flags. In the other direction a mouse release is
 * matched against PartRect and ends in a play, pause, seek, volume, quality or folder call on the
 * player. The handlers check the player pointer, so the bar also works with no player set.
 */
#include "chat_share/DlgMediaControl.h"

#include <QCursor>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include "Common/ConfigManger.h"
#include "Common/Fonts.h"
#include "Common/SkinStyle.h"
#include "chat_share/DlgMediaPlay.h"

using namespace kz::share;

int CDlgMediaControl::s_nLastMediaVolume = kStartUnmuteVolume;

namespace {
// The two time texts have no Part of their own, so they take the m_dirty slots just after
// PART_COUNT. A new text needs another slot in that array as well.
enum { TEXT_POSITION = CDlgMediaControl::PART_COUNT, TEXT_LENGTH };
double Scale() {
  return g_fExchangePW > 0 ? g_fExchangePW : 1.0;
}
// The cast cuts the fraction: at a scale of 1.25, S(37) is 46.25 and gives 46.
int S(double v) {
  return static_cast<int>(v * Scale());
}
}  // namespace

CDlgMediaControl::CDlgMediaControl(QWidget* parent) : CKZDialogEx(parent) {
  setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  SetHideOnDeactivate(false);
}

BOOL CDlgMediaControl::OnInitDialog() {
  SetBkImage(610, true);
  CKZDialogEx::OnInitDialog();
  resize(S(76), S(37));
  RedrawBar(true);
  return TRUE;
}

// Shrinks the font one pixel at a time before it cuts any text. With a 16 pixel font the floor is
// 12, so 15, 14, 13 and 12 are tried in turn, and the text is elided only if 12 is still too wide.
// A width of zero or less returns the caption unchanged.
CDlgMediaControl::Caption CDlgMediaControl::FitCaption(const QFont& font, const QString& text, int width) {
  Caption c{font, text};
  const auto fits = [&](const QFont& f) { return QFontMetricsF(f).horizontalAdvance(text) <= width; };
  if (width <= 0 || fits(font)) return c;
  // pixelSize() is -1 for a font set in points, so the size then comes from the font Qt really
  // resolves.
  int px = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
  const int smallest = px * 3 / 4;
  while (px > smallest && !fits(c.font)) c.font.setPixelSize(--px);
  if (!fits(c.font)) c.text = QFontMetrics(c.font).elidedText(text, Qt::ElideRight, width);
  return c;
}

QString CDlgMediaControl::QualityCaption(int level) {
  return GetLangText(level == 2 ? 2302 : level == 1 ? 2293 : 2290);
}

// Play is centred, quality, folder and seek follow the right or bottom edge, and the rest keep a
// fixed place. At scale 1 and a width of 600 the seek part starts at 83 and is 434 wide. A bar
// that is too narrow gives it width 0, which no click can hit.
QRect CDlgMediaControl::PartRect(Part part) const {
  const int W = width(), H = height();
  switch (part) {
    case PART_MUTE:
      return {S(45), S(25), S(21), S(19)};
    case PART_PLAY:
      return {(W - S(34)) / 2, S(16), S(34), S(37)};
    case PART_QUALITY:
      return {W - S(84) - S(43), S(22), S(43), S(24)};
    case PART_FOLDER:
      return {W - S(31) - S(23), S(24), S(23), S(19)};
    case PART_VOLUME:
      return {S(82), S(26), S(87) + 16, S(16)};
    case PART_SEEK:
      return {S(83), H - S(13) - S(16), std::max(0, W - S(83) - S(83)), S(16)};
    default:
      return {};
  }
}

QRect CDlgMediaControl::ChannelRect(Part slider) const {
  // The slider's track, inside the room its thumb needs at both ends.
  const QRect r = PartRect(slider);
  // Half of the 16 unit thumb fits on each side: at scale 1 a seek part 434 wide leaves a channel
  // of 418.
  const int inset = S(8);
  return QRect(r.left() + inset, r.top() + r.height() / 2 - S(2), std::max(0, r.width() - 2 * inset), S(4));
}

void CDlgMediaControl::Dirty(Part part) {
  m_dirty[part] = true;
}

void CDlgMediaControl::RedrawBar(bool full) {
  m_nAlpha = 100;
  Redraw(full);
}

// A value of 1 shows the play picture and makes the next click call Play; any other value makes it
// call Pause.
void CDlgMediaControl::SetPlayState(BYTE paused) {
  m_byPlayState = paused;
  Dirty(PART_PLAY);
  RedrawBar(false);
}

// SetPosition and OnSeekReleased both measure against m_dLength, so the duration has to be set
// before the first position. The thumb is not moved here.
void CDlgMediaControl::SetDuration(double seconds) {
  m_strLength = TimeText(seconds);
  m_dLength = seconds;
  m_dirty[TEXT_LENGTH] = true;
  RedrawBar(false);
}

// Only changes what the bar shows and does not call the player, so progress reports can come
// through here without causing a seek.
void CDlgMediaControl::SetPosition(double seconds) {
  m_strPosition = TimeText(seconds);
  m_dirty[TEXT_POSITION] = true;
  m_nSeekPos = SeekSliderPos(seconds, m_dLength);
  Dirty(PART_SEEK);
  RedrawBar(false);
}

void CDlgMediaControl::ShowBar(bool show) {
  if (!IsCreated()) return;
  ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void CDlgMediaControl::ReloadTexts() {
  if (m_pQualityPop != nullptr) m_pQualityPop->ReloadTexts();
  Dirty(PART_QUALITY);
  RedrawBar(false);
}

void CDlgMediaControl::OnMute() {
  const MuteResult r = ToggleMute(m_nVolume, s_nLastMediaVolume);
  s_nLastMediaVolume = r.remembered;
  m_nVolume = r.volume;
  m_bMuted = m_nVolume == 0;
  Dirty(PART_MUTE);
  Dirty(PART_VOLUME);
  // The player takes an attenuation, the reverse of the slider: with a maximum of 10000, volume
  // 10000 is sent as 0 and volume 3000 as 7000.
  if (m_pPlayer) m_pPlayer->SetVolume(kSliderMax - m_nVolume);
  RedrawBar(false);
}

// The shown state is left alone here; it changes when SetPlayState is called.
void CDlgMediaControl::OnPlayPause() {
  if (!m_pPlayer) return;
  if (m_byPlayState == 1)
    m_pPlayer->Play();
  else
    m_pPlayer->Pause();
}

void CDlgMediaControl::SetQualityPop(kz::views::IMediaQualityPop* pop) {
  m_pQualityPop = pop;
  if (pop == nullptr) return;
  pop->SetQuality(m_nQualityLevel);
  // The callback holds a guarded pointer, so a choice reported after the bar is destroyed does
  // nothing.
  QPointer<CDlgMediaControl> self(this);
  pop->SetMediaControl([self](int level) {
    if (self) self->ChooseQuality(level);
  });
}

void CDlgMediaControl::OnQuality() {
  if (m_pQualityPop == nullptr) return;
  const QRect b = PartRect(PART_QUALITY);
  m_pQualityPop->SetQuality(m_nQualityLevel);
  m_pQualityPop->ShowAbove(QRect(mapToGlobal(b.topLeft()), b.size()));
}

// An unknown id becomes -1, which ChooseQuality rejects along with a level that is already
// current.
void CDlgMediaControl::OnQualityCommand(UINT id) {
  ChooseQuality(id == ID_QUALITY_SMOOTH ? 0 : id == ID_QUALITY_SD ? 1 : id == ID_QUALITY_HD ? 2 : -1);
}

void CDlgMediaControl::ChooseQuality(int level) {
  if (level < 0 || level > 2 || level == m_nQualityLevel) return;
  m_nQualityLevel = level;
  Dirty(PART_QUALITY);
  RedrawBar(false);
  if (m_pPlayer) m_pPlayer->SetQualityLevel(level);
}

void CDlgMediaControl::OnFolder() {
  if (m_pPlayer) m_pPlayer->OpenAndShare();
}

// Maps the release point on the channel to a time: slider value 2500 of 10000 in a 120 second file
// gives 30 seconds. The drag flag stays set until the end, so IsDragging() reports a drag while
// the position and the player are being changed. If x yields no slider value, nothing is sought.
void CDlgMediaControl::OnSeekReleased(int x) {
  m_bSeekDrag = 1;
  const QRect ch = ChannelRect(PART_SEEK);
  if (auto v = SliderValueAt(x, ch.left(), ch.width())) {
    m_nSeekPos = *v;
    const double t = static_cast<double>(*v) * m_dLength / kSliderMax;
    SetPosition(t);
    if (m_pPlayer) m_pPlayer->Seek(t);
  }
  Dirty(PART_SEEK);
  RedrawBar(false);
  m_bSeekDrag = 0;
}

void CDlgMediaControl::OnVolumeReleased(int x) {
  const QRect ch = ChannelRect(PART_VOLUME);
  if (auto v = SliderValueAt(x, ch.left(), ch.width())) {
    m_nVolume = *v;
    // Dragging the volume down to zero counts as muting and changes the mute picture too.
    m_bMuted = m_nVolume == 0;
    Dirty(PART_MUTE);
    Dirty(PART_VOLUME);
    if (m_pPlayer) m_pPlayer->SetVolume(kSliderMax - m_nVolume);
  }
  RedrawBar(false);
}

void CDlgMediaControl::mousePressEvent(QMouseEvent* e) {
  const QPoint pt = e->position().toPoint();
  if (PartRect(PART_SEEK).contains(pt)) {
    m_bSeekDrag = 1;
    m_bPressSeek = true;
    SetTimer(TIMER_SEEK_WATCH, 100);
  }
  CKZDialogEx::mousePressEvent(e);
}

// A press that began on the seek bar owns the release wherever it happens, and only its x counts.
// Otherwise the part under the release point acts, whatever part was pressed.
void CDlgMediaControl::mouseReleaseEvent(QMouseEvent* e) {
  const QPoint pt = e->position().toPoint();
  const bool seek = m_bPressSeek;
  m_bPressSeek = false;
  if (!m_bSeekDrag) KillTimer(TIMER_SEEK_WATCH);
  if (seek) {
    OnSeekReleased(pt.x());
  } else if (PartRect(PART_VOLUME).contains(pt)) {
    OnVolumeReleased(pt.x());
  } else if (PartRect(PART_MUTE).contains(pt)) {
    OnMute();
  } else if (PartRect(PART_PLAY).contains(pt)) {
    OnPlayPause();
  } else if (PartRect(PART_QUALITY).contains(pt)) {
    OnQuality();
  } else if (PartRect(PART_FOLDER).contains(pt)) {
    OnFolder();
  }
  CKZDialogEx::mouseReleaseEvent(e);
}

void CDlgMediaControl::OnTimer(UINT id) {
  if (id == TIMER_SEEK_WATCH) {
    // Leaving the seek part clears the drag flag and ends the watch. m_bPressSeek is kept, so
    // letting go outside still seeks.
    if (!PartRect(PART_SEEK).contains(mapFromGlobal(QCursor::pos()))) {
      m_bSeekDrag = 0;
      KillTimer(TIMER_SEEK_WATCH);
    }
    return;
  }
  CKZDialogEx::OnTimer(id);
}

void CDlgMediaControl::hideEvent(QHideEvent* e) {
  if (m_pQualityPop != nullptr && m_pQualityPop->IsPopVisible()) m_pQualityPop->HidePop();
  CKZDialogEx::hideEvent(e);
}

// At half of the maximum a channel of 418 pixels is filled to 209. The product is taken in 64 bits
// so that a wide channel cannot overflow it. The thumb is centred near the end of the fill and
// then held inside the part; at value 0 and scale 1 its left edge would be 81 on the seek bar and
// is moved to 83.
void CDlgMediaControl::DrawSlider(QPainter& p, Part part, int value, bool thumb) {
  const QRect ch = ChannelRect(part);
  if (const QImage* track = g_ConfigManger.LoadScaledPNG(618)) p.drawImage(ch, *track);
  const int filled = static_cast<int>(static_cast<long long>(ch.width()) * value / kSliderMax);
  if (const QImage* fill = g_ConfigManger.LoadScaledPNG(620); fill && filled > 0)
    p.drawImage(QRect(ch.left(), ch.top(), filled, ch.height()), *fill);
  if (!thumb) return;
  const QRect whole = PartRect(part);
  const int size = S(16);
  int left = ch.left() + filled - S(2) - size / 2;
  left = std::min(left, whole.right() + 1 - size);
  left = std::max(left, whole.left());
  if (const QImage* img = g_ConfigManger.LoadScaledPNG(624))
    p.drawImage(QRect(left, whole.top() + (whole.height() - size) / 2, size, size), *img);
}

// With bAll every part is drawn whatever its flag says; otherwise only flagged ones are. Each flag
// is cleared after drawing, so a change that is not flagged stays invisible until the next full
// pass.
void CDlgMediaControl::DrawItems(bool bAll) {
  if (m_memImage.isNull()) return;
  QPainter p(&m_memImage);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const int H = height();
  const QRect textRects[2] = {QRect(S(16), H - S(30), S(65), S(20)),
                              QRect(width() - S(77), H - S(30), S(65), S(20))};
  auto restore = [&](const QRect& r) {
    // A partial pass must put the background back first, or the new text or picture would lie over
    // the old one. A full pass skips this and so relies on a fresh background in m_memImage.
    if (!bAll) RestoreBackground(p, r, QRect(4, 4, 2, 2));
  };
  const QFont font = g_pGdiFontDefault ? *g_pGdiFontDefault : g_fontDefault;
  p.setPen(Qt::white);
  auto caption = [&](const QRect& r, const QString& text) {
    const Caption c = FitCaption(font, text, r.width());
    p.setFont(c.font);
    p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, c.text);
  };
  for (int t = 0; t < 2; ++t) {
    if (!bAll && !m_dirty[TEXT_POSITION + t]) continue;
    restore(textRects[t]);
    caption(textRects[t], t == 0 ? m_strPosition : m_strLength);
    m_dirty[TEXT_POSITION + t] = false;
  }
  auto image = [&](Part part, UINT id) {
    if (!bAll && !m_dirty[part]) return;
    restore(PartRect(part));
    if (const QImage* img = g_ConfigManger.LoadScaledPNG(id)) p.drawImage(PartRect(part), *img);
    m_dirty[part] = false;
  };
  image(PART_PLAY, m_byPlayState == 1 ? 622 : 614);
  image(PART_FOLDER, 612);
  if (bAll || m_dirty[PART_QUALITY]) {
    restore(PartRect(PART_QUALITY));
    caption(PartRect(PART_QUALITY), QualityCaption(m_nQualityLevel));
    m_dirty[PART_QUALITY] = false;
  }
  image(PART_MUTE, m_bMuted ? 916 : 626);
  if (bAll || m_dirty[PART_VOLUME]) {
    restore(PartRect(PART_VOLUME));
    DrawSlider(p, PART_VOLUME, m_nVolume, false);
    m_dirty[PART_VOLUME] = false;
  }
  if (bAll || m_dirty[PART_SEEK]) {
    restore(PartRect(PART_SEEK));
    DrawSlider(p, PART_SEEK, m_nSeekPos, true);
    m_dirty[PART_SEEK] = false;
  }
}
