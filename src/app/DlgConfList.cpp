/*
 * Runs the window that lists the meeting rooms, with a header, a search edit and a canvas child
 * that paints the rows. SetRooms only stores the rooms and the user name; ShowList or UpdateRooms
 * then lays out the window and has BuildRows turn the records into canvas rows. Search text goes
 * on to the canvas, which does the filtering, while logout and close are passed to the entry
 * controller. The window is created at the first ShowList, and closing only hides it, so the same
 * object can be shown again.
 */
#include "app/DlgConfList.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include "Common/AppInfo.h"
#include "Common/ConfigManger.h"
#include "Common/Fonts.h"
#include "Common/SkinStyle.h"
#include "Common/StringConvert.h"
#include "app/DlgConfListChild.h"
#include "platform/core/Log.h"
#include "ui/EditXP.h"
#include "ui/KzPngButton.h"
#include "ui/StaticImage.h"
#include "ui/TransparentStatic.h"

using kz::app::CRoomListModel;

CDlgConfList::CDlgConfList(QWidget* parent) : CDlgCommon(parent) {
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  // Keeps Qt from ending the program when this is the last window to close; closing is reported to
  // the controller instead.
  setAttribute(Qt::WA_QuitOnClose, false);
  m_bSwallowKeys = 1;
}

CDlgConfList::~CDlgConfList() = default;

// Works before and after the window is created: without a canvas the pointer is just stored, and
// OnInitDialog hands it on.
void CDlgConfList::SetHandler(kz::views::IEntryController* controller) {
  m_pHandler = controller;
  if (m_pCanvas) m_pCanvas->SetHandler(controller);
}

// Copies the records, so the caller's array isn't needed afterwards. Null or a count of zero or
// less empties the list. Nothing on screen changes until ShowList or UpdateRooms.
void CDlgConfList::SetRooms(const ST_CONF_ROOM* rooms, int count, const QString& userName) {
  m_strUser = userName;
  if (rooms != nullptr && count > 0) {
    m_rooms.assign(rooms, rooms + count);
  } else {
    m_rooms.clear();
  }
}

BOOL CDlgConfList::OnInitDialog() {
  CDlgCommon::OnInitDialog();
  const COLORREF band = g_SkinStyle.clrTitleBand;
  m_imgLogo = new CStaticImage(this);
  m_imgLogo->SetImage(g_ConfigManger.LoadPNG(222));
  m_imgLogo->SetBkColor(band);
  m_lblVersion = new CTransparentStatic(this, IDC_VERSION);
  m_lblVersion->SetAlignLeft()->SetTextColor(RGB(255, 255, 255));
  m_btnMin = new CKzPngButton(this, IDC_BTN_MIN);
  m_btnMin->LoadImages(172, 172, 170)->SetBkColor(band);
  connect(m_btnMin, &QAbstractButton::clicked, this, [this] { showMinimized(); });
  m_btnClose = new CKzPngButton(this, IDC_CLOSE);
  m_btnClose->LoadImages(162, 162, 160)->SetBkColor(band);
  connect(m_btnClose, &QAbstractButton::clicked, this, &CDlgConfList::OnClose);
  m_imgHead = new CStaticImage(this);
  m_imgHead->SetImage(g_ConfigManger.LoadPNG(218));
  m_imgHead->SetBkColor(RGB(244, 246, 249));
  m_lblUser = new CTransparentStatic(this, IDC_USER);
  m_lblUser->SetAlignLeft()->SetTextColor(RGB(0, 0, 255));
  m_btnLogout = new CKzPngButton(this, IDC_LOGOUT);
  m_btnLogout->LoadImages(214, 214, 212);
  m_btnLogout->SetDrawText(1)->SetTextColors(RGB(141, 141, 141), RGB(51, 133, 237), RGB(141, 141, 141),
                                             RGB(141, 141, 141));
  m_btnLogout->SetTextOffset(ScalePx(12), 0);
  connect(m_btnLogout, &QAbstractButton::clicked, this, &CDlgConfList::OnLogout);
  m_editSearch = new CEditXP(this, IDC_SEARCH);
  m_editSearch->SetBorderColor(RGB(255, 255, 255));
  m_editSearch->setFont(g_fontDefault);
  connect(m_editSearch, &QLineEdit::textChanged, this, &CDlgConfList::OnSearchChanged);
  m_lblEmpty = new CTransparentStatic(this, IDC_EMPTY_LABEL);
  m_lblEmpty->SetAlignLeft()->SetTextColor(RGB(153, 153, 153));
  m_lblEmpty->SetFontSizeAdd(ScalePx(8));
  m_imgEmpty = new CStaticImage(this);
  m_imgEmpty->SetImage(g_ConfigManger.LoadPNG(224));
  m_imgEmpty->SetBkColor(RGB(255, 255, 255));
  m_pCanvas = new CDlgConfListChild(this);
  m_pCanvas->SetHandler(m_pHandler);
  ApplyTexts();
  // Kept last: the resize it causes runs LayOut, which places the controls made above.
  setFixedSize(ScalePx(kWidth), ScalePx(kHeight));
  return TRUE;
}

// The language may have changed in a meeting since the window was made.
void CDlgConfList::ApplyTexts() {
  setWindowTitle(GetLangText(1));
  m_lblVersion->SetWindowText(GetLangText(3211) + QString::fromUtf16(g_AppInfo.szClientVersion));
  m_btnLogout->SetText(GetLangText(3082));
  m_editSearch->SetPromptText(GetLangText(3085));
  m_lblEmpty->SetWindowText(GetLangText(3088));
}

void CDlgConfList::ShowList() {
  if (!IsCreated()) Create();
  // Cleared again after an earlier CancelDlg or OnClose; otherwise closeEvent would ignore the
  // next request to close.
  m_bEnding = false;
  ApplyTexts();
  m_lblUser->SetWindowText(m_strUser);
  {
    // The search of an earlier showing does not carry over.
    const QSignalBlocker block(m_editSearch);
    // With signals blocked, clearing doesn't run OnSearchChanged on the canvas's old rows;
    // BuildRows shows all rooms anyway.
    m_editSearch->clear();
  }
  // Layout goes first because the canvas needs its final height when BuildRows makes it work out
  // the scroll bar.
  LayOut();
  BuildRows();
  QScreen* screen = m_pHandler ? m_pHandler->GetMonitor() : nullptr;
  if (!screen) screen = QGuiApplication::primaryScreen();
  // Centres on the area free of task bars. At 768 x 521 on an area of 1920 x 1040 from (0, 0), the
  // centre is (959, 519) and the window goes to (959 - 384, 519 - 260) = (575, 259).
  if (screen) move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
  LOG_INFO("room list shown with %d rooms", static_cast<int>(m_rooms.size()));
  // Minimised when it was ended (a room entered meanwhile), it would come
  // back as an icon only.
  setWindowState(windowState() & ~Qt::WindowMinimized);
  show();
  raise();
  activateWindow();
  m_pCanvas->setFocus();
}

// Ends the list at the controller's side: unlike OnClose it doesn't call CloseStartup.
void CDlgConfList::CancelDlg() {
  LOG_DEBUG("<CDlgConfList::CancelDlg return OnOK>");
  m_bEnding = true;
  hide();
}

// Tells whether the list is showing, not whether it was created: false after CancelDlg, though the
// widget lives on, and still true while minimised.
bool CDlgConfList::HasWindow() const {
  return isVisible();
}

void CDlgConfList::LayOut() {
  if (!m_pCanvas) return;
  const int cw = width();
  const int ch = height();
  m_imgLogo->setGeometry(ScalePx(12), ScalePx(7), ScalePx(20), ScalePx(18));
  m_lblVersion->setGeometry(ScalePx(39), ScalePx(8), ScalePx(276), ScalePx(17));
  m_btnClose->MoveWindow(ScalePx(740), ScalePx(7), ScalePx(16), ScalePx(16));
  m_btnMin->MoveWindow(ScalePx(708), ScalePx(7), ScalePx(16), ScalePx(16));
  m_imgHead->setGeometry(ScalePx(35), ScalePx(52), ScalePx(49), ScalePx(49));
  m_lblUser->setGeometry(ScalePx(92), ScalePx(56), ScalePx(180), ScalePx(23));
  m_btnLogout->MoveWindow(ScalePx(85), ScalePx(74), ScalePx(80), ScalePx(31));
  // Inside the search frame, between its glyph and the start of its round end,
  // so that the edit's white face leaves the frame's border whole.
  m_editSearch->setGeometry(cw - ScalePx(130), ScalePx(67), ScalePx(107), ScalePx(22));
  // Centres picture and text as one block: at a width of 768 the picture starts at (768 - 214) / 2
  // = 277 and the text at 277 + 89 = 366.
  const int pictureX = (cw - 214) / 2;
  m_imgEmpty->setGeometry(pictureX, ScalePx(188), ScalePx(84), ScalePx(81));
  m_lblEmpty->setGeometry(pictureX + 89, ScalePx(198), ScalePx(124), ScalePx(61));
  m_pCanvas->setGeometry(0, ScalePx(117), cw, ch - ScalePx(117));
  // Goes by the stored rooms, not the search hits, so a search that finds nothing leaves an empty
  // canvas rather than the empty state.
  const bool any = !m_rooms.empty();
  m_pCanvas->setVisible(any);
  m_lblEmpty->setVisible(!any);
  m_imgEmpty->setVisible(!any);
}

void CDlgConfList::UpdateRooms() {
  // A hidden list needs no work here, since ShowList rebuilds the rows from m_rooms.
  if (!IsCreated() || !isVisible()) return;
  LayOut();
  BuildRows();
  // The search typed meanwhile still filters the new rows.
  OnSearchChanged(m_editSearch->text());
  LOG_INFO("room list updated with %d rooms", static_cast<int>(m_rooms.size()));
}

void CDlgConfList::BuildRows() {
  std::vector<CRoomListModel::Room> rows;
  rows.reserve(m_rooms.size());
  CStringConvert conv;
  for (const ST_CONF_ROOM& r : m_rooms) {
    CRoomListModel::Room row;
    // The canvas looks the room up again by this number when it is entered. An id of 0xFFFFFFFF
    // turns into -1, which the canvas treats as no room.
    row.number = static_cast<int>(r.dwRoomID);
    row.name = conv.GBKToCString(r.szRoomName, sizeof r.szRoomName);
    // Capacity goes first and online second; the canvas passes them to CountText in that order, so
    // 12 people in a room for 50 arrive as (50, 12).
    row.first = r.wCapacity;
    row.second = r.wOnline;
    rows.push_back(std::move(row));
  }
  m_pCanvas->SetRooms(std::move(rows));
  m_pCanvas->ShowAllRooms();
}

void CDlgConfList::OnSearchChanged(const QString& text) {
  if (!m_pCanvas) return;
  if (text.isEmpty()) {
    m_pCanvas->ShowAllRooms();
  } else {
    m_pCanvas->SearchRooms(text);
  }
}

void CDlgConfList::OnLogout() {
  // The list stays until the controller ends it with the login window in its
  // place: a logout it declines (a room being entered) must not leave the
  // program running without a window.
  if (!m_pHandler) return;
  // Set before the logout, so that the controller already knows which screen the list is on when
  // it acts.
  m_pHandler->SetMonitor(screen());
  m_pHandler->LogoutToLogin();
}

void CDlgConfList::OnClose() {
  LOG_DEBUG("<CDlgConfList::OnClose 消息>");
  // Set before hiding, so a close event arriving from here on doesn't call CloseStartup a second
  // time.
  m_bEnding = true;
  hide();
  if (m_pHandler) m_pHandler->CloseStartup();
}

// Empty on purpose of behaviour: a cancel reaching this dialog doesn't dismiss the list, which
// ends through OnClose or CancelDlg.
void CDlgConfList::OnCancel() {}

// The event is ignored so that Qt doesn't close the window itself; OnClose hides it and tells the
// controller.
void CDlgConfList::closeEvent(QCloseEvent* e) {
  e->ignore();
  if (!m_bEnding) OnClose();
}

void CDlgConfList::resizeEvent(QResizeEvent* e) {
  CDlgCommon::resizeEvent(e);
  LayOut();
}

// Answers "title bar" for any point, as the frameless window has no system caption to be dragged
// by.
int CDlgConfList::OnNcHitTest(QPoint) {
  return HTCAPTION;
}

void CDlgConfList::OnEraseBkgnd(QPainter& p) {
  const int band = g_SkinStyle.nTitleBandHeight;
  p.fillRect(rect(), g_clrDlgBody);
  p.fillRect(QRect(0, 0, width(), band), ColorFromRef(g_SkinStyle.clrTitleBand));
  if (const QImage* header = g_ConfigManger.LoadPNG(206))
    p.drawImage(QRect(0, band, width(), ScalePx(87)), *header);
  // Painted last so that the header picture can't cover it. At factor 1 and a width of 768 the
  // frame spans x 598 to 758, and the search edit from LayOut, 638 to 745, lies inside it.
  if (const QImage* frame = g_ConfigManger.LoadPNG(226)) {
    p.drawImage(QRect(width() - ScalePx(170), ScalePx(52), ScalePx(160), ScalePx(48)), *frame);
  }
}
