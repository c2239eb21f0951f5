// Base of the room controls' layered pop-ups whose entries are check buttons:
// an entry reports hover and clicks with its control id (also its item
// value), and the pop-up paints the entries into its layered surface.
#pragma once

#include <QString>
#include <functional>
#include <vector>

#include "ui/KZDialogEx.h"

class CButtonCheck;
class QPainter;

class CEntryPopup : public CKZDialogEx {
  Q_OBJECT
 public:
  explicit CEntryPopup(QWidget* parent = nullptr);
  CButtonCheck* Item(int ctrlId) const;
  const std::vector<CButtonCheck*>& Items() const { return m_items; }
  // What a click on an entry does (also called by tests).
  virtual void OnCommand(int ctrlId) = 0;
  // The mouse entered or left an entry: by default it is repainted.
  virtual void OnItemHover(int ctrlId);

 protected:
  CButtonCheck* AddItem(int ctrlId, const QString& caption = QString());
  // Paints the entries changed since the last paint over their restored
  // background (all of them with bAll) and clears their marks; paint draws
  // one entry in its rectangle with the pop-ups' default font.
  void PaintItems(bool bAll, const std::function<void(QPainter&, CButtonCheck&, const QRect&)>& paint);
  std::vector<CButtonCheck*> m_items;
};
