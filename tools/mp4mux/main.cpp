// RORO4Dizaz: makes the MP4 of a local recording from its pieces.
//   RORO4Dizaz <h264> <aac> <mp4> <vtimestamp>   (the order of Client.ini [MP4Record])
//   RORO4Dizaz --ini <Client.ini>                (the same four paths from there)
// Options: --keep (keep the pieces after success). Exit 0 when the MP4 is
// written (the pieces are then removed), 3 when another process holds the
// pieces, 2 on bad arguments, 1 on any other failure; the pieces always stay
// on failure.
#include <QCoreApplication>
#include <QSettings>
#include <QStringList>
#include <cstdio>

#include "recording/Mp4Mux.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QStringList args = app.arguments().mid(1);
  bool keep = false;
  if (args.removeAll(QStringLiteral("--keep")) > 0) keep = true;
  kz::recording::MuxInputs in;
  if (args.size() == 2 && args[0] == QStringLiteral("--ini")) {
    QSettings ini(args[1], QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("MP4Record"));
    in.h264 = ini.value(QStringLiteral("H264Name")).toString().toStdString();
    in.aac = ini.value(QStringLiteral("AACName")).toString().toStdString();
    in.mp4 = ini.value(QStringLiteral("MP4Name")).toString().toStdString();
    in.vtimestamp = ini.value(QStringLiteral("VTimeStamp")).toString().toStdString();
  } else if (args.size() == 4) {
    in.h264 = args[0].toStdString();
    in.aac = args[1].toStdString();
    in.mp4 = args[2].toStdString();
    in.vtimestamp = args[3].toStdString();
  } else {
    std::fprintf(stderr, "usage: RORO4Dizaz [--keep] <h264> <aac> <mp4> <vtimestamp> | --ini <Client.ini>\n");
    return 2;
  }
  if (in.mp4.empty() || (in.h264.empty() && in.aac.empty())) {
    std::fprintf(stderr, "RORO4Dizaz: the MP4 path and at least one piece are needed\n");
    return 2;
  }
  const kz::recording::MuxResult r = kz::recording::MuxRecording(in, !keep);
  if (r.busy) {
    std::fprintf(stderr, "RORO4Dizaz: %s\n", r.error.c_str());
    return 3;
  }
  if (!r.ok) {
    std::fprintf(stderr, "RORO4Dizaz: %s\n", r.error.c_str());
    return 1;
  }
  std::printf("%s: %lld video frames, %lld audio frames\n", in.mp4.c_str(), static_cast<long long>(r.videoFrames),
              static_cast<long long>(r.audioFrames));
  return 0;
}
