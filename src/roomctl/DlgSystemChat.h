// The system messages of the meeting as time-stamped coloured lines. The chat
// panel owns it hidden; it collects the messages whether shown or not and keeps
// the latest ones only.
#pragma once

#include <deque>

#include "ui/DlgCommon.h"

class QTextEdit;
class CKzPngButton;
class CTransparentStatic;

class CDlgSystemChat : public CDlgCommon {
  Q_OBJECT
 public:
  explicit CDlgSystemChat(QWidget* parent = nullptr);
  void AddSystemMsg(const QString& text);
  void ReloadTexts();
  QTextEdit* View() const { return m_edit; }
  int MessageCount() const { return static_cast<int>(m_blocks.size()); }

 protected:
  BOOL OnInitDialog() override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void AppendText(const QString& text, const QColor& color, const QColor& back);
  void Layout();
  CTransparentStatic* m_lblCaption = nullptr;
  CKzPngButton* m_btnClose = nullptr;
  QTextEdit* m_edit = nullptr;
  // Paragraphs each kept message takes, oldest first.
  std::deque<int> m_blocks;
};
