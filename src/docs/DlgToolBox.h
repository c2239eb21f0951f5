// The annotation tool column (CDlgToolBox) beside a shared document and the
// pen and text style pop-up (CDlgToolText) that opens beside it. Both are
// layered windows; their buttons paint into the layered surface.
#pragma once

#include <map>

#include "docs/DocRules.h"
#include "ui/ButtonCheck.h"
#include "ui/KZDialogEx.h"
#include "views/DocumentViews.h"
#include "views/MainWindowChildViews.h"

// Remembers a size and a colour for each tool and shows the set belonging to the current one. It
// is created and placed by the tool box.
class CDlgToolText : public CKZDialogEx {
 public:
  explicit CDlgToolText(QWidget* parent = nullptr);
  // Takes 1 to 5 and 8; other numbers are ignored and the current tool stays.
  void SetTool(int tool, bool notify);
  void SendStyle();
  void OnCommand(int id);
  int Tool() const { return m_nTool; }
  const kzdocs::ToolStyle& Style(int tool) const { return m_styles[tool]; }
  // The id must be one from the style table: at() throws for an unknown one.
  CButtonCheck* Button(int id) const { return m_btn.at(id); }

 protected:
  BOOL OnInitDialog() override;
  void LayoutChildren() override;
  void DrawChildren(bool bAll) override;

 private:
  void CheckSizes();
  void CheckColour();
  int m_nTool = 8;
  // Indexed by tool number, so it must have an entry for 8 as well.
  kzdocs::StyleTable m_styles;
  std::map<int, CButtonCheck*> m_btn;
  std::map<int, std::pair<const QImage*, const QImage*>> m_img;  // checked, unchecked
};

class CDlgToolBox : public CKZDialogEx, public kz::views::IToolBoxWnd {
 public:
  QWidget* Widget() override { return this; }
  // The tools are pictures; nothing to translate.
  void ReloadTexts() override {}
  explicit CDlgToolBox(QWidget* parent = nullptr);
  ~CDlgToolBox() override;

  void EnableTools(bool enable);
  // With notify false only the display changes, which suits a level that must not be sent on.
  void SetZoomLevel(int level, bool notify) override;
  void SelectTool(int tool);
  void ShowDlg(int show) override;
  // Lead mode is one input among several: the leader right, the open documents and following also
  // decide which buttons are enabled.
  void SetLeadMode(bool presenter) override { EnableTools(presenter); }
  void SetDisplayMode(int mode);
  void OnCommand(int id);
  void OnHover(int id);

  int Tool() const { return m_nTool; }
  int ZoomLevel() const { return m_nZoom; }
  int DisplayMode() const { return m_nMode; }
  CDlgToolText* StylePopup() const { return m_pText; }
  CButtonCheck* Button(int id) const { return m_btn.at(id); }

 protected:
  BOOL OnInitDialog() override;
  void LayoutChildren() override;
  void DrawChildren(bool bAll) override;
  void OnTimer(UINT id) override;
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void hideEvent(QHideEvent* e) override;

 private:
  void UpdateStylePopup(bool reset);
  void UncheckTools();
  void SetAlpha(int alpha);
  // Changed by hovering as well as by clicks, so it can differ from the checked button.
  int m_nTool = 8;
  // A level from 0 to 6, where 0 is the "best" fit button's level.
  int m_nZoom = 0;
  int m_nMode = -1;  // none yet: the first mode given applies
  CDlgToolText* m_pText = nullptr;
  CButtonCheck* m_close = nullptr;  // 1251
  // Holds the table's buttons only; the close button is kept apart, so loops over the map leave it
  // out.
  std::map<int, CButtonCheck*> m_btn;
  struct Images {
    const QImage *normal = nullptr, *active = nullptr, *disabled = nullptr;
  };
  std::map<int, Images> m_img;
};
