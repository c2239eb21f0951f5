// One empty window, shown at once. Built twice: linked with libavcodec and
// libavformat (bench-startup-bare), and without them (bench-startup-plain,
// a plain Qt Widgets program).
#ifdef KZ_BARE_WITH_CODECS
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}
#endif

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
#ifdef KZ_BARE_WITH_CODECS
  // Keeps both libraries needed by the program.
  const unsigned versions = avcodec_version() ^ avformat_version();
#else
  const unsigned versions = 0;
#endif
  QWidget window;
  window.setWindowTitle(QStringLiteral("bare %1").arg(versions));
  window.resize(420, 320);
  window.show();
  return app.exec();
}
