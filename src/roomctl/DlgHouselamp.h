// The electronic-bulletin dialog: an administrator writes a notice of at most
// 100 characters and publishes it to the room or cancels the running one. The
// dialog changes its own state only when the room's bulletin comes back.
#pragma once

#include <memory>

#include "roomctl/RoomCtlHost.h"
#include "ui/DlgCommon.h"
#include "views/MainWindowChildViews.h"

class CNoticeEdit;
class CKzPngButton;
class CTransparentStatic;

class CDlgHouselamp : public CDlgCommon, public kz::views::IHouselampWnd {
  Q_OBJECT
 public:
  CDlgHouselamp(QWidget* parent, kz::roomctl::CRoomCtlHost* host);
  CDlgHouselamp(QWidget* parent, std::shared_ptr<kz::roomctl::CRoomCtlHost> host)
      : CDlgHouselamp(parent, host.get()) {
    m_hostShare = std::move(host);
  }
  void ApplyNotice(const QString& text, bool fromRoom) override;
  // --- IHouselampWnd ---
  QWidget* Widget() override { return this; }
  void ShowDialog(int nCmdShow) override;
  void ReloadTexts() override;
  bool IsCursorInEdit() override;
  void OnPublish();

  CNoticeEdit* Edit() const { return m_edit; }
  CKzPngButton* PublishButton() const { return m_btnPublish; }
  QString CounterText() const;
  bool IsNoticeRunning() const;

 protected:
  BOOL OnInitDialog() override;
  void OnEraseBkgnd(QPainter& p) override;
  bool PreTranslateKey(QKeyEvent* event) override;

 private:
  void UpdateCounter();
  kz::roomctl::CRoomCtlHost* m_host;
  std::shared_ptr<kz::roomctl::CRoomCtlHost> m_hostShare;
  CTransparentStatic* m_lblTitle = nullptr;
  CKzPngButton* m_btnClose = nullptr;
  CNoticeEdit* m_edit = nullptr;
  CTransparentStatic* m_lblCounter = nullptr;
  CKzPngButton* m_btnPublish = nullptr;
  QString m_strNotice;
};
