// One empty window, shown at once; linked with libavcodec and libavformat.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Keeps both libraries needed by the program, as the client needs them.
  const unsigned versions = avcodec_version() ^ avformat_version();
  QWidget window;
  window.setWindowTitle(QStringLiteral("bare %1").arg(versions));
  window.resize(420, 320);
  window.show();
  return app.exec();
}
