// What the toolkit's controls need from the meeting window and the conference
// controller: the status bar and the document tab strip that some controls
// report to, the participant trees, and the controller's reconnection and
// remote-control state. The program fills this in once its main window exists;
// while a hook is empty (before a meeting, in tests) the controls skip what
// depends on it, as they do when there is no conference controller.
#pragma once

#include <QtGlobal>
#include <functional>

#include "platform/core/MessageTarget.h"

class QObject;
class QWidget;

namespace kz::ui {

struct CUiHost {
  // The main meeting window's status bar (WM_BTN_DOWN / WM_BTN_UP).
  std::function<kz::CMessageTarget*()> statusBar;
  // The control bar's document tab strip (WM_DOCPAGE_BTN).
  std::function<kz::CMessageTarget*()> docPageTab;
  // Whether a window is one of the participant panel's three trees (their
  // lists leave hiding after a choice to the tree).
  std::function<bool(const QObject*)> isParticipantTree;
  // The connection to the conference server is being re-established.
  std::function<bool()> isReconnecting;
  // Answer to a participant's request to control my screen (1 yes, 0 no).
  std::function<void(int answer, int requester)> answerControlRequest;
  // Whether that participant still asks (false once withdrawn).
  std::function<bool(int requester)> isControlRequestPending;
  // Remote control status of the controller (nonzero while active).
  std::function<int()> reControlStatus;
  // The main meeting window (parent of notices and slide-in tips).
  std::function<QWidget*()> mainWindow;
};

CUiHost& UiHost();

// Control ids of child controls, as dialog templates gave them.
void SetControlId(QWidget* control, int id);
int GetControlId(const QWidget* control);

// A window's int tag, 0 until set: a video tile's index, the status bar's talk
// indicator, the remote-screen window's full-size flag.
void SetWindowTag(QWidget* wnd, int tag);
int GetWindowTag(const QWidget* wnd);

// One int or pointer handed to a window by its creator, 0 until set: the kind
// of a video tile, the document view of the document window, a page's scroll
// partner. The window reads it back with GetDialogParam.
void SetDialogParam(QWidget* wnd, qintptr param);
qintptr GetDialogParam(const QWidget* wnd);
template <class T>
void SetDialogParam(QWidget* wnd, T* param) {
  SetDialogParam(wnd, reinterpret_cast<qintptr>(param));
}
template <class T>
T* GetDialogParamAs(const QWidget* wnd) {
  return reinterpret_cast<T*>(GetDialogParam(wnd));
}

}  // namespace kz::ui
