/*
 * Launches programs detached through QProcess; OpenUrl vets an address, then passes it to Start as
 * the single argument of xdg-open.
 */
#include "platform/core/Process.h"

#include <QProcess>
#include <QUrl>

#include "platform/core/Log.h"

namespace kz::process {

bool Start(const QString& program, const QStringList& args, const QString& workDir, qint64* pid) {
  if (program.isEmpty()) return false;
  QProcess p;
  p.setProgram(program);
  p.setArguments(args);
  if (!workDir.isEmpty()) p.setWorkingDirectory(workDir);
  // Success means only that the program started; how it later exits is not seen here.
  if (!p.startDetached(pid)) {
    LOG_WARN("cannot start %s", program.toUtf8().constData());
    return false;
  }
  return true;
}

bool OpenUrl(const QString& url) {
  const QUrl u(url, QUrl::StrictMode);
  const QString scheme = u.scheme().toLower();
  if (!u.isValid() || (scheme != "http" && scheme != "https") || u.host().isEmpty()) {
    LOG_WARN("refusing to open a non-web address");
    return false;
  }
  // The checked scheme means the address can never be taken for an option.
  return Start(QStringLiteral("xdg-open"), {u.toString(QUrl::FullyEncoded)});
}

}  // namespace kz::process
