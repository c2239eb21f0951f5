#include "platform/widgets/WndBase.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QWindow>

#include "platform/widgets/WindowOwner.h"

namespace kz::wnd {

QRect ToQRect(const RECT& rc) {
  return QRect(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
}

RECT ToRECT(const QRect& r) {
  return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

bool ShowWindow(QWidget* w, int nCmdShow) {
  if (!w) return false;
  const bool wasVisible = w->isVisible();
  switch (nCmdShow) {
    case SW_HIDE:
      w->hide();
      break;
    case SW_SHOWNOACTIVATE:
    case SW_SHOWNA: {
      const bool had = w->testAttribute(Qt::WA_ShowWithoutActivating);
      w->setAttribute(Qt::WA_ShowWithoutActivating, true);
      w->show();
      w->setAttribute(Qt::WA_ShowWithoutActivating, had);
      break;
    }
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
      w->showMinimized();
      break;
    case SW_MAXIMIZE:
      w->showMaximized();
      break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
      w->showNormal();
      if (w->isWindow()) w->activateWindow();
      break;
    default:  // SW_SHOW and the rest
      w->show();
      if (w->isWindow()) {
        // The offscreen plugin (tests) cannot raise and says so on every call.
        if (QGuiApplication::platformName() != QLatin1String("offscreen")) w->raise();
        w->activateWindow();
      }
      break;
  }
  return wasVisible;
}

void MoveWindow(QWidget* w, int x, int y, int width, int height) {
  if (!w) return;
  w->move(x, y);
  w->resize(std::max(0, width), std::max(0, height));
}

void MoveWindow(QWidget* w, const RECT& rc) {
  MoveWindow(w, rc.left, rc.top, rc.Width(), rc.Height());
}

RECT GetWindowRect(const QWidget* w) {
  if (!w) return {};
  if (w->isWindow()) return ToRECT(w->frameGeometry());
  return ToRECT(QRect(w->mapToGlobal(QPoint(0, 0)), w->size()));
}

RECT GetClientRect(const QWidget* w) {
  if (!w) return {};
  return RECT{0, 0, w->width(), w->height()};
}

POINT ClientToScreen(const QWidget* w, POINT pt) {
  const QPoint p = w->mapToGlobal(QPoint(pt.x, pt.y));
  return POINT{p.x(), p.y()};
}

POINT ScreenToClient(const QWidget* w, POINT pt) {
  const QPoint p = w->mapFromGlobal(QPoint(pt.x, pt.y));
  return POINT{p.x(), p.y()};
}

RECT ClientToScreen(const QWidget* w, const RECT& rc) {
  const POINT tl = ClientToScreen(w, POINT{rc.left, rc.top});
  return RECT{tl.x, tl.y, tl.x + rc.Width(), tl.y + rc.Height()};
}

RECT ScreenToClient(const QWidget* w, const RECT& rc) {
  const POINT tl = ScreenToClient(w, POINT{rc.left, rc.top});
  return RECT{tl.x, tl.y, tl.x + rc.Width(), tl.y + rc.Height()};
}

void SetTopMost(QWidget* w, bool topMost) {
  if (!w || IsTopMost(w) == topMost) return;
  const bool visible = w->isVisible();
  // Changing window flags hides the window; bring it back without taking the focus.
  w->setWindowFlag(Qt::WindowStaysOnTopHint, topMost);
  if (visible) ShowWindow(w, SW_SHOWNA);
}

bool IsTopMost(const QWidget* w) {
  return w && w->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

namespace {
// The X platform makes a window's native window anew for some changes of its
// flags (top-most, tool) without the widget's role; what it reads when it
// does is this property of the QWindow.
constexpr const char* kXcbRoleProperty = "_q_xcb_wm_window_role";

void ApplyRole(QWidget* w) {
  if (w->internalWinId() == 0) return;
  w->setWindowRole(w->windowRole());
  if (QWindow* handle = w->windowHandle()) handle->setProperty(kXcbRoleProperty, w->windowRole().toLatin1());
}

// Gives the role again to each new native window of the window.
class RoleKeeper : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::WinIdChange || e->type() == QEvent::Show) ApplyRole(static_cast<QWidget*>(o));
    return false;
  }
};
}  // namespace

void SetWindowRole(QWidget* w, const char* role) {
  // One keeper for every such window, made on the GUI thread at the first
  // call and kept to the end.
  static RoleKeeper* keeper = new RoleKeeper();
  w->setWindowRole(QString::fromLatin1(role));
  ApplyRole(w);
  w->installEventFilter(keeper);  // installed once however often it is asked
}

void MakeFrameless(QWidget* w, bool translucent, bool toolWindow) {
  if (!w) return;
  Qt::WindowFlags flags = w->windowFlags() & ~Qt::WindowType_Mask;
  flags |= Qt::FramelessWindowHint | (toolWindow ? Qt::Tool : Qt::Window);
  w->setWindowFlags(flags);
  if (translucent) {
    w->setAttribute(Qt::WA_TranslucentBackground, true);
    w->setAttribute(Qt::WA_NoSystemBackground, true);
  }
}

void SetOwnedByParent(QWidget* w, bool owned) {
  if (!w || !w->isWindow()) return;
  const Qt::WindowType type = w->windowType();
  if (type != Qt::Window && type != Qt::Dialog) return;
  // A dialog without a parent would name the program's leader window as its
  // owner: it stays a window of its own.
  const Qt::WindowType wanted = owned && w->parentWidget() != nullptr ? Qt::Dialog : Qt::Window;
  if (type == wanted) return;
  const bool visible = w->isVisible();
  // Changing the type hides the window; bring it back without taking the focus.
  w->setWindowFlags((w->windowFlags() & ~Qt::WindowType_Mask) | wanted);
  if (visible) ShowWindow(w, SW_SHOWNA);
}

}  // namespace kz::wnd

namespace kz {
namespace {

bool IsEditableText(const QWidget* w) {
  if (auto* e = qobject_cast<const QLineEdit*>(w)) return !e->isReadOnly();
  if (auto* e = qobject_cast<const QTextEdit*>(w)) return !e->isReadOnly();
  if (auto* e = qobject_cast<const QPlainTextEdit*>(w)) return !e->isReadOnly();
  return false;
}

// A key that writes a character (Space included) without Ctrl, Alt or Meta.
bool TypesCharacter(const QKeyEvent* key) {
  if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
  const QString text = key->text();
  if (text.isEmpty()) return false;
  for (const QChar c : text)
    if (!c.isPrint()) return false;
  return true;
}

// Offers key events to the hooks of the receiver and its ancestors, innermost
// first, before the receiver sees them.
class KeyHook : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
    if (!watched->isWidgetType()) return false;
    QWidget* receiver = static_cast<QWidget*>(watched);
    auto* key = static_cast<QKeyEvent*>(event);
    // A character typed into a text field is the field's: the windows' rules
    // keep Space and the like from pressing buttons, never from being typed.
    if (TypesCharacter(key) && IsEditableText(receiver)) return false;
    // A key its receiver ignored travels on to the parent as the same event;
    // the hooks have seen it already.
    if (event == m_lastEvent && m_lastReceiver && m_lastReceiver != receiver &&
        receiver->isAncestorOf(m_lastReceiver) && key->key() == m_lastKey && key->type() == m_lastType &&
        key->timestamp() == m_lastTimestamp)
      return false;
    m_lastEvent = event;
    m_lastReceiver = receiver;
    m_lastKey = key->key();
    m_lastType = key->type();
    m_lastTimestamp = key->timestamp();
    for (QWidget* w = receiver; w; w = w->parentWidget()) {
      if (auto* hooks = dynamic_cast<CWndHooks*>(w)) {
        if (hooks->PreTranslateKey(static_cast<QKeyEvent*>(event))) return true;
      }
      if (w->isWindow()) break;
    }
    return false;
  }

 private:
  const QEvent* m_lastEvent = nullptr;
  QPointer<QWidget> m_lastReceiver;
  int m_lastKey = 0;
  QEvent::Type m_lastType = QEvent::None;
  quint64 m_lastTimestamp = 0;
};

}  // namespace

void CWndHooks::InstallKeyHook() {
  static QPointer<KeyHook> hook;
  if (hook || !qApp) return;
  hook = new KeyHook(qApp);
  qApp->installEventFilter(hook);
}

bool CWndHooks::HandleDragPress(QWidget* self, QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return false;
  const QPoint global = e->globalPosition().toPoint();
  if (OnNcHitTest(global) != HTCAPTION) return false;
  m_dragging = true;
  m_dragOffset = global - self->window()->frameGeometry().topLeft();
  return true;
}

bool CWndHooks::HandleDragMove(QWidget* self, QMouseEvent* e) {
  if (!m_dragging) return false;
  if (!(e->buttons() & Qt::LeftButton)) {
    m_dragging = false;
    return false;
  }
  self->window()->move(e->globalPosition().toPoint() - m_dragOffset);
  return true;
}

bool CWndHooks::HandleDragRelease(QMouseEvent* e) {
  if (!m_dragging || e->button() != Qt::LeftButton) return false;
  m_dragging = false;
  return true;
}

CWndBase::CWndBase(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags) {
  InstallKeyHook();
}

CWndBase::~CWndBase() = default;

void CWndBase::mousePressEvent(QMouseEvent* e) {
  if (!HandleDragPress(this, e)) QWidget::mousePressEvent(e);
}

void CWndBase::mouseMoveEvent(QMouseEvent* e) {
  if (!HandleDragMove(this, e)) QWidget::mouseMoveEvent(e);
}

void CWndBase::mouseReleaseEvent(QMouseEvent* e) {
  if (!HandleDragRelease(e)) QWidget::mouseReleaseEvent(e);
}

}  // namespace kz
