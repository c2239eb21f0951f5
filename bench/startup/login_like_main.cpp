// A window that draws what a login window draws, in a plain Qt Widgets
// program: the login window's size, labels, line edits, a check box and a
// button, in the interface font the client makes (the same face and its CJK
// fallback, the same pixel size). It links the shared libraries the client
// links and refers to each, so that the loader maps them all as it does for
// the client.
#include <QApplication>
#include <QCheckBox>
#include <QDBusConnection>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <cstddef>
#include <iterator>

#include "Common/Fonts.h"

// After Qt's headers: Xlib's macros (None, Bool) would break them.
extern "C" {
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/shape.h>
#include <opus/opus.h>
#include <xcb/xcb.h>
}
#include <log4cpp/Category.hh>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // A function of each library keeps it needed by the program, as the client
  // needs it (the linker leaves out a library nothing refers to); none of
  // them is called but the version functions.
  using Fn = void (*)();
  static Fn volatile libraries[] = {reinterpret_cast<Fn>(&XOpenDisplay),
                                    reinterpret_cast<Fn>(&XShapeQueryExtension),
                                    reinterpret_cast<Fn>(&XFixesQueryExtension),
                                    reinterpret_cast<Fn>(&xcb_connect),
                                    reinterpret_cast<Fn>(&QDBusConnection::sessionBus),
                                    reinterpret_cast<Fn>(&log4cpp::Category::getRoot)};
  unsigned versions = static_cast<unsigned char>(opus_get_version_string()[0]);
  for (std::size_t i = 0; i < std::size(libraries); ++i) versions += libraries[i] != nullptr ? 1 : 0;
  CreateDefaultFonts(1.0);
  app.setFont(g_fontDefault);

  QWidget window;
  window.setWindowTitle(QStringLiteral("登录 %1").arg(versions));
  window.setFixedSize(680, 500);
  auto label = [&window](const QString& text, int x, int y, int w) {
    auto* l = new QLabel(text, &window);
    l->setGeometry(x, y, w, 20);
  };
  auto edit = [&window](const QString& text, int x, int y, bool password) {
    auto* e = new QLineEdit(text, &window);
    if (password) e->setEchoMode(QLineEdit::Password);
    e->setGeometry(x, y, 190, 26);
  };
  label(QStringLiteral("视频会议系统"), 220, 60, 240);
  label(QStringLiteral("服务器"), 190, 150, 80);
  edit(QStringLiteral("127.0.0.1"), 280, 147, false);
  label(QStringLiteral("用户名"), 190, 190, 80);
  edit(QStringLiteral("alice"), 280, 187, false);
  label(QStringLiteral("密码"), 190, 230, 80);
  edit(QStringLiteral("kz-alice"), 280, 227, true);
  auto* remember = new QCheckBox(QStringLiteral("记住密码"), &window);
  remember->setGeometry(280, 265, 190, 22);
  auto* login = new QPushButton(QStringLiteral("登录"), &window);
  login->setGeometry(280, 300, 190, 32);
  label(QStringLiteral("服务热线：400-000-0000"), 20, 470, 300);
  window.show();
  return app.exec();
}
