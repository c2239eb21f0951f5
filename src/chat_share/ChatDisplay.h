// The chat's conversation: a fixed frame with a skinned scroll bar
// (CDlgChatFrame) that moves one tall canvas (CDlgChatShow) holding the
// message windows (CDlgChatData) one below the other. Heights are measured
// once, when a bubble is added; the canvas only grows.
#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

#include "chat_share/ChatGeometry.h"
#include "platform/core/WinTypes.h"

class CJVGdiBtn;
class CSkinScrollBar;
class CDlgChatShow;

constexpr int IDC_CHAT_REPLY = 0xFFFE;

class CDlgChatData : public QWidget {
  Q_OBJECT
 public:
  explicit CDlgChatData(QWidget* parent);
  // Each returns the bubble's height (also its window height).
  int SetNotice(int width, const QString& text);
  int SetMessage(int width, const QString& text, const QString& header, BYTE own, int senderId, BYTE priv);
  // The face messages are measured and painted with.
  static QFont TextFont();

  bool IsNotice() const { return m_bNotice != 0; }
  bool IsOwn() const { return m_bOwn != 0; }
  bool IsPrivate() const { return m_bPrivate != 0; }
  const QString& Text() const { return m_strText; }
  const QString& Header() const { return m_strHeader; }
  int SenderId() const { return m_nSenderId; }
  int BubbleHeight() const { return m_wHeight; }
  int BalloonWidth() const { return m_wBalloonWidth; }
  // A message's lines as measured and painted.
  const kz::chat::WrappedText& Lines() const { return m_lines; }
  CJVGdiBtn* ReplyButton() const { return m_pReply; }
  // The reply button's target: selects the sender in the chat panel.
  std::function<void(int senderId)> onReply;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  int MeasureHeight(int width);
  void DrawHeader(class QPainter& p);
  void DrawBubble(class QPainter& p);
  void PlaceReply(const QString& caption, int width);

  BYTE m_bNotice = 0;
  BYTE m_bOwn = 0;
  BYTE m_bPrivate = 0;
  QString m_strText;
  QString m_strHeader;
  int m_nSenderId = 0;
  WORD m_wHeight = 0;
  WORD m_wBalloonWidth = 0;
  kz::chat::WrappedText m_lines;
  CJVGdiBtn* m_pReply = nullptr;
};

class CDlgChatShow : public QWidget {
  Q_OBJECT
 public:
  explicit CDlgChatShow(QWidget* parent);
  ~CDlgChatShow() override;
  void AddChatMsg(const QString& text);
  void AddChatBubble(const QString& text, const QString& header, BYTE own, int senderId, BYTE priv);
  // One step of 36s up (1) or down (0) inside the frame.
  void ScrollStep(int up);
  const std::vector<CDlgChatData*>& Bubbles() const { return m_bubbles; }
  std::function<void(int senderId)> onReply;

  DWORD m_dwHeight = 0;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void Append(CDlgChatData* bubble, int height);
  std::vector<CDlgChatData*> m_bubbles;
};

class CDlgChatFrame : public QWidget {
  Q_OBJECT
 public:
  explicit CDlgChatFrame(QWidget* parent);
  ~CDlgChatFrame() override;
  CDlgChatShow* Canvas() const { return m_pShow; }
  // The chat panel's renewal: the old canvas and its bubbles go, a new empty
  // one takes their place.
  CDlgChatShow* RenewCanvas();
  CSkinScrollBar* ScrollBar() const { return m_pScroll; }
  int InnerHeight() const { return height(); }
  // Canvas and scroll bar for the frame's size (also after every addition).
  void LayoutCanvas();
  // The scroll bar's reports (SB_ codes).
  void OnVScroll(int code, int pos);
  std::function<void(int senderId)> onReply;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  CDlgChatShow* m_pShow = nullptr;
  CSkinScrollBar* m_pScroll = nullptr;
  QImage m_bmpScroll;
};
