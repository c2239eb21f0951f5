// Base of the skinned pop-ups with per-pixel alpha: a frameless translucent
// window whose face is a skin picture stretched over it. Derived dialogs paint
// their children's images into the same surface; the window then shows that
// surface at an overall opacity. Optional auto-hide when the pop-up loses
// activation, and an optional companion window shown and hidden with it.
#pragma once

#include <QImage>
#include <QPointer>

#include "Common/XAutoLock.h"
#include "platform/widgets/DialogBase.h"

class QPainter;

constexpr UINT TIMER_DLGEX_AUTOHIDE = 100;

class CKZDialogEx : public kz::CDialogBase {
  Q_OBJECT
 public:
  explicit CKZDialogEx(QWidget* parent = nullptr);
  ~CKZDialogEx() override;

  void SetBkImage(int nImageId, bool bLoadNow);
  void SetAutoHide(bool bAutoHide) { m_bAutoHide = bAutoHide; }
  void SetHideOnDeactivate(bool bHide) { m_bHideOnDeactivate = bHide; }
  void SetCompanion(QWidget* companion) { m_hCompanionWnd = companion; }
  void SetKeepOnParentActivate(BOOL bKeep) { m_bKeepOnParentActivate = bKeep; }
  BOOL ShowDlg(int nCmdShow);
  void Redraw(bool bDrawBk);
  // The same composition under its other name.
  BOOL UpdateLayered(bool bRedrawBackground, int nAlpha) { return DrawLayered(bRedrawBackground, nAlpha); }
  // Paints one child's image into the surface; without a full background
  // redraw the background under the child is restored from the sample first.
  void DrawChildImage(QWidget* hChild, const QImage* pImage, bool* pbDirty, bool bBkDrawn);
  // The same for children that keep their changed mark in a byte
  // (CButtonCheck::m_bChanged).
  void DrawChildImage(QWidget* hChild, const QImage* pImage, BYTE* pbChanged, bool bBkDrawn);

  bool PreTranslateKey(QKeyEvent* event) override;
  void setVisible(bool visible) override;

  // The composed surface as last pushed, and the opacity it shows at (0..255).
  const QImage& Surface() const { return m_memImage; }
  int ConstantAlpha() const { return m_blendAlpha; }
  // Background sample (10 x 10), made once.
  const QImage& Sample() const { return m_sample; }

  // Opacity in percent; derived dialogs write it directly.
  WORD m_nAlpha = 100;
  int m_nBkSampleOffset = 0;

 protected:
  BOOL OnInitDialog() override;
  virtual BOOL DrawLayered(bool bDrawBk, int nAlpha);
  // Paints the skin picture (set and not null) into the surface on a full
  // redraw; the default stretches it over the whole window.
  virtual void DrawBackground(QPainter& p);
  // Each derived dialog draws its children's images (all of them when the
  // background was just drawn, else only the changed ones) and places them.
  // Windows written against the names DrawItems / LayoutItems override those
  // instead; the defaults forward to them.
  virtual void DrawChildren(bool bBkDrawn) { DrawItems(bBkDrawn); }
  virtual void LayoutChildren() { LayoutItems(); }
  virtual void DrawItems(bool /*bAll*/) {}
  virtual void LayoutItems() {}

  void PrepareLayeredDC();
  // Restores the background under r (a child's place) from the part from of
  // the sample, a little wider than r so that anti-aliased edges go too.
  void RestoreBackground(QPainter& p, const QRect& r, const QRect& from) const;
  // Shows the composed surface (UpdateLayeredWindow).
  BOOL PushLayered();

  void OnTimer(UINT id) override;
  void resizeEvent(QResizeEvent* e) override;
  void changeEvent(QEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  void paintEvent(QPaintEvent*) override;

  BYTE m_bAutoHide = 0;
  BYTE m_bHideOnDeactivate = 1;
  QPointer<QWidget> m_hCompanionWnd;
  CRITICAL_SECTION m_csDraw;
  int m_blendAlpha = 255;
  const QImage* m_pBkImage = nullptr;  // belongs to the image cache
  QImage m_memImage;                   // the composed window
  QImage m_sample;                     // background sample
  bool m_bPrepared = false;
  // Size the children were last laid out for: a dialog sized while hidden
  // gets its resize event only when shown, so a full redraw lays out first.
  QSize m_layoutSize;
  int m_nBkImageId = 0;
  BOOL m_bKeepOnParentActivate = 0;
};
