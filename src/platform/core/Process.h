// Starting other programs: always a program path and an argument list, never
// a shell, so no text given here is interpreted as a command.
#pragma once

#include <QString>
#include <QStringList>

namespace kz::process {

// Starts program detached (it outlives this process). pid receives its id.
bool Start(const QString& program, const QStringList& args, const QString& workDir = QString(),
           qint64* pid = nullptr);
// Opens a web address in the user's browser; only http and https addresses
// are accepted.
bool OpenUrl(const QString& url);

}  // namespace kz::process
