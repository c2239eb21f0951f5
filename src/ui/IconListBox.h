// List whose rows carry an icon, a name and a right-hand state icon; row 0
// can be a header that is drawn as text only and cannot be selected. Presses
// and double clicks are told to the parent as WM_ICONLIST_CLICK.
#pragma once

#include <QFont>
#include <QImage>
#include <QListWidget>

#include "platform/core/MessageTarget.h"

// wParam the list's handle, lParam a pointer to an IconListClick that lives
// only while the message is being handled.
constexpr UINT WM_ICONLIST_CLICK = 0x4FC;

struct IconListClick {
  int code;   // -2 press, -3 press on a row, 0 double click
  int index;  // row
};

// Offset of the byte in a row's item data that selects the first state icon.
constexpr int ICONLIST_STATE_OFFSET = 133;

// Row under a client y coordinate, counting from the first visible row;
// -1 above the client area or below the last row.
int IconListRowAt(int y, int itemHeight, int topIndex, int count);

class CIconListBox : public QListWidget, public kz::CMessageTarget {
 public:
  explicit CIconListBox(QWidget* parent = nullptr);
  ~CIconListBox() override;

  // Images stay the caller's.
  void SetIcons(const QImage* rowIcon, const QImage* firstState, const QImage* secondState);
  void SetHeaderRow(bool header) { m_bHeaderRow = header; }
  bool HasHeaderRow() const { return m_bHeaderRow; }
  void ShowStateIcons(bool show) { m_bShowState = show; }

  // The list-box operations the owners use.
  int AddString(const QString& text);
  int GetCount() const { return count(); }
  void ResetContent() { clear(); }
  // Item data points to a caller record whose byte 133 selects the state icon.
  void SetItemDataPtr(int index, const void* data);
  const void* GetItemDataPtr(int index) const;
  void SetItemHeight(int height);
  int GetItemHeight() const { return m_nItemHeight; }
  int GetCurSel() const;
  void SetCurSel(int index);
  int GetTopIndex() const;

  const QImage* RowIcon() const { return m_pRowIcon; }
  const QImage* StateIconFor(int index) const;
  const QFont& RowFont() const { return m_font; }

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;

 private:
  LRESULT Notify(int code, int index);

  const QImage* m_pRowIcon = nullptr;
  const QImage* m_pFirstState = nullptr;
  const QImage* m_pSecondState = nullptr;
  QFont m_font;
  bool m_bHeaderRow = true;
  bool m_bShowState = true;
  int m_nItemHeight = 24;
};
