// One temporary file per fuzz process, rewritten for each input.
#pragma once

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <cstdint>
#include <cstdlib>

inline QString FuzzTempFile(const char* name) {
  // Set up once per process, on the first call; the process id in the name keeps fuzzers running
  // side by side apart.
  static const QString dir = [] {
    QString d = QDir::tempPath() + QStringLiteral("/kz-fuzz-%1").arg(getpid());
    QDir().mkpath(d);
    // atexit takes a plain function pointer, so the lambda cannot capture d and builds the path
    // again.
    std::atexit([] { QDir(QDir::tempPath() + QStringLiteral("/kz-fuzz-%1").arg(getpid())).removeRecursively(); });
    return d;
  }();
  return dir + '/' + QString::fromLatin1(name);
}

inline QString WriteFuzzFile(const char* name, const uint8_t* data, size_t size) {
  QString path = FuzzTempFile(name);
  QFile f(path);
  // Truncating keeps the tail of a longer earlier input out of this one.
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
  return path;
}
