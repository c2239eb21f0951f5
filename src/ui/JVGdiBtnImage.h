// Image button on the GDI+ button: draws one of two images centred in its
// client area, optionally on a rounded coloured body; no caption.
#pragma once

#include <QImage>
#include <memory>

#include "ui/JVGdiBtn.h"

class CJVGdiBtnImage : public CJVGdiBtn {
  Q_OBJECT
 public:
  explicit CJVGdiBtnImage(QWidget* parent = nullptr, int nID = 0);
  ~CJVGdiBtnImage() override;

  CJVGdiBtnImage* SetBkColor(bool bUse, COLORREF clr);
  // Images loaded from files belong to the button.
  CJVGdiBtnImage* SetImageFile(const QString& normal, const QString& hover, bool bUse, COLORREF clr);
  // Skin images belong to the shared cache; 0 keeps the current image.
  CJVGdiBtnImage* SetImageId(UINT nNormal, UINT nHover, bool bUse, COLORREF clr);
  // Releases the normal image when it was loaded from a file; a cached image is
  // only let go of, never deleted.
  void FreeImage();
  CJVGdiBtnImage* SetShowHover(bool bShow);
  CJVGdiBtnImage* SetFullSize();
  // Selected buttons show their second image.
  CJVGdiBtnImage* SetSelected(bool bSelected) { return SetShowHover(bSelected); }
  bool IsSelected() const { return m_bShowHover != 0; }

  const QImage* Image() const { return m_pImage; }
  const QImage* HoverImage() const { return m_pHoverImage; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void SetNormal(const QImage* image, std::unique_ptr<QImage> owned);
  void SetHover(const QImage* image, std::unique_ptr<QImage> owned);

  BYTE m_bHalfSize = 1;
  const QImage* m_pImage = nullptr;
  const QImage* m_pHoverImage = nullptr;
  // Set only when the image above came from a file.
  std::unique_ptr<QImage> m_ownImage;
  std::unique_ptr<QImage> m_ownHoverImage;
  COLORREF m_clrImageBk = 0;
  BYTE m_bUseImageBk = 0;
  BYTE m_bShowHover = 0;
};
