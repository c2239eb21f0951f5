/*
 * Shows system messages in a read-only text window, the newest at the bottom. AddSystemMsg writes
 * a header and the text through AppendText and notes in m_blocks how many text blocks the message
 * took, so that whole messages can later be cut from the top. The close button just hides the
 * window, and the history stays.
 */
#include "roomctl/DlgSystemChat.h"

#include <QDateTime>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>

#include "Common/ConfigManger.h"
#include "Common/Fonts.h"
#include "Common/SkinStyle.h"
#include "platform/core/Log.h"
#include "roomctl/RoomCtlModels.h"
#include "roomctl/RoomCtlWidgets.h"
#include "ui/KzPngButton.h"
#include "ui/TransparentStatic.h"

using namespace kz::roomctl;

CDlgSystemChat::CDlgSystemChat(QWidget* parent) : CDlgCommon(parent) {
  m_lblCaption = new CTransparentStatic(this, 1016);
  m_lblCaption->SetAlignLeft()->SetLineAlignment(1);
  m_lblCaption->SetTextColor(RGB(255, 255, 255));
  m_btnClose = new CKzPngButton(this, 1036);
  m_btnClose->LoadImages(162, 162, 160);
  m_btnClose->SetBkColor(g_SkinStyle.clrTitleBand);
  m_edit = new QTextEdit(this);
  m_edit->setReadOnly(true);
  m_edit->setFont(g_fontDefault);
  m_edit->setFrameShape(QFrame::NoFrame);
  // The lines keep off the window's edge.
  m_edit->document()->setDocumentMargin(ScalePx(8));
  connect(m_btnClose, &QAbstractButton::clicked, this, [this] { hide(); });
  ReloadTexts();
  resize(ScalePx(300), ScalePx(400));
  Layout();
}

BOOL CDlgSystemChat::OnInitDialog() {
  CDlgCommon::OnInitDialog();
  Layout();
  return TRUE;
}

void CDlgSystemChat::ReloadTexts() {
  m_lblCaption->SetWindowText(GetLangText(2857));
}

void CDlgSystemChat::Layout() {
  const int band = g_SkinStyle.nTitleBandHeight > 0 ? g_SkinStyle.nTitleBandHeight : ScalePx(30);
  m_lblCaption->setGeometry(ScalePx(10), ScalePx(5), ScalePx(220), ScalePx(20));
  m_btnClose->MoveWindow(ScalePx(270), ScalePx(7), ScalePx(16), ScalePx(16));
  // Leaves one pixel free at the left, right and bottom: at 300 by 400 with a band of 30, the text
  // covers 298 by 369.
  m_edit->setGeometry(1, band, width() - 2, height() - (band + 1));
}

void CDlgSystemChat::resizeEvent(QResizeEvent* e) {
  CDlgCommon::resizeEvent(e);
  // The text field is the last child made, so once it exists the others that Layout moves do too.
  if (m_edit != nullptr) Layout();
}

void CDlgSystemChat::AppendText(const QString& text, const QColor& color, const QColor& back) {
  QTextCursor c(m_edit->document());
  c.movePosition(QTextCursor::End);
  QTextCharFormat f;
  f.setForeground(color);
  f.setBackground(back);
  f.setFontWeight(QFont::Normal);
  f.setFontUnderline(false);
  // An empty document already has one block; a new one there would leave a blank first line.
  if (!m_edit->document()->isEmpty()) c.insertBlock();
  c.insertText(text, f);
}

void CDlgSystemChat::AddSystemMsg(const QString& text) {
  // Names and server addresses only: the same the other log lines carry.
  LOG_DEBUG("system message: %s", text.toUtf8().constData());
  // Qt counts one block even in an empty document, so that case is taken as 0. A first message
  // with one line of text then counts 2 - 0 = 2, the next 4 - 2 = 2, and line breaks in the text
  // add to the count.
  const int before = m_edit->document()->isEmpty() ? 0 : m_edit->document()->blockCount();
  const QString header =
      SysMsgHeader(GetLangText(502), QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
  AppendText(header, QColor(50, 50, 50), Qt::white);
  AppendText(text, QColor(0, 0, 255), Qt::white);
  m_blocks.push_back(m_edit->document()->blockCount() - before);
  // The history is capped: the oldest messages go first.
  while (static_cast<int>(m_blocks.size()) > kSysMsgHistoryMax) {
    const int n = m_blocks.front();
    m_blocks.pop_front();
    QTextCursor c(m_edit->document());
    c.movePosition(QTextCursor::Start);
    // Selects from the start of the oldest message to the start of the next, so its last line
    // break goes as well.
    c.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, n);
    c.removeSelectedText();
  }
  // Done after the trimming, which changes the scroll range.
  if (QScrollBar* bar = m_edit->verticalScrollBar()) bar->setValue(bar->maximum());
}
