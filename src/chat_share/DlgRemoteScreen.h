// CDlgScreenPlay, the remote-screen viewer: a child of the main window in
// which the screen-share object shows another participant's shared screen.
// The viewer keeps the display mode and the one-to-one scroll state, maps
// mouse positions to picture pixels and, while control is granted, forwards
// mouse and keys as 12-byte control events. Key presses never reach anything
// else (Enter and Escape do not close or activate anything).
#pragma once

#include <QImage>
#include <QWidget>
#include <functional>

#include "chat_share/DlgRemoteScreenModel.h"
#include "components/screenshare/ScreenShareApi.h"
#include "platform/core/MessageTarget.h"
#include "views/ChatShareViews.h"

class QScrollBar;
class CKzPngButton;
class CTransparentStatic;

class CDlgScreenPlay : public QWidget,
                       public kz::CMessageTarget,
                       public kz::views::IScreenPlayView,
                       public kz::screenshare::IScreenViewSurface {
  Q_OBJECT
 public:
  static constexpr int IDC_NOTICE = 1082;
  static constexpr int IDC_BACK = 1251;

  explicit CDlgScreenPlay(QWidget* parent = nullptr);
  ~CDlgScreenPlay() override;

  // What the viewer reaches outside: the screen-share object (null: the
  // component calls are skipped), the share state of the controller (2 while
  // viewing) and the main window's full view.
  void SetScreenShareApi(kz::screenshare::IJVScreenShare* share) { m_share = share; }
  void SetScreenStatusSource(std::function<int()> status) { m_screenStatus = std::move(status); }
  void SetFullViewHandler(std::function<void(BOOL)> full) { m_setFull = std::move(full); }

  void ReloadTexts() override;
  void SetDisplayMode(int mode) override;
  void HandleFullDlg(BOOL full) override;
  // WM_SCREEN_PICTURE_SIZE: 0 for a negative size, else 1.
  LRESULT OnInitScrollbars(int width, int height);
  // Scroll by (dx, dy) picture pixels, clamped; false when nothing moved.
  bool ScrollBy(int dx, int dy);
  void OnScrollCode(bool horizontal, int code, int thumbPos);
  void OnBackToShare();
  void OnOK();

  // --- IScreenPlayView ---
  void SetControlEnabled(int enabled) override { m_bControlEnabled = enabled; }
  int GetWindowTag() const override;
  HWND32 GetSafeHwnd() const override { return kz::CMessageTarget::GetSafeHwnd(); }

  // --- IScreenViewSurface ---
  QSize ScreenViewSize() const override { return size(); }
  void PresentScreen(const QImage& picture, const QRect& source, const QRect& target) override;

  // State for tests.
  BYTE GetDisplayMode() const { return m_byDisplayMode; }
  int OffsetX() const { return m_nOffsetX; }
  int OffsetY() const { return m_nOffsetY; }
  QSize PictureSize() const { return {m_nPicWidth, m_nPicHeight}; }
  int IsControlEnabled() const { return m_bControlEnabled; }
  QScrollBar* HorizontalBar() const { return m_hBar; }
  QScrollBar* VerticalBar() const { return m_vBar; }
  CTransparentStatic* Notice() const { return m_lblNotice; }
  CKzPngButton* BackButton() const { return m_btnBack; }
  kz::chatshare::ScreenGeometry Geometry() const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
  bool event(QEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void LayoutControls();
  void UpdateScrollBars();
  void MouseEvent(WORD msg, QPoint client);
  void KeyEvent(WORD msg, int vk);
  void SendEvent(BYTE kind, WORD msg, int param1, int param2, bool setParam2);

  kz::screenshare::IJVScreenShare* m_share = nullptr;
  std::function<int()> m_screenStatus;
  std::function<void(BOOL)> m_setFull;
  BYTE m_byDisplayMode = 0;
  int m_nOffsetX = 0, m_nOffsetY = 0;
  int m_nPicWidth = 0, m_nPicHeight = 0;
  int m_nPageWidth = 0, m_nPageHeight = 0;
  int m_bControlEnabled = 0;
  int m_bFullView = 0;
  int m_nEventParam2 = 0;  // keys and the wheel keep the y of the last mouse event
  kz::chatshare::MouseRepeatFilter m_repeat;
  bool m_bPainting = false;
  bool m_bSyncingBars = false;
  QImage m_picture;
  QRect m_source, m_target;
  QScrollBar* m_hBar = nullptr;
  QScrollBar* m_vBar = nullptr;
  CTransparentStatic* m_lblNotice = nullptr;
  CKzPngButton* m_btnBack = nullptr;
};
