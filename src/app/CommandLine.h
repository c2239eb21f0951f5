// The command line of the client: login data for joining a meeting, either as
// one URL-like argument ("kzclient://ip=...&name=...&pwd=...&confid=...&
// type=...&bSecret=1/") or as positional arguments (server, user name,
// password, meeting number[, login type]).
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "views/EntryViews.h"

namespace kz::app {

// Whether the meeting number the command line gives is written in digits
// (also true when it gives none); a name or a typo would otherwise turn into
// meeting 0 and end in a misleading login error.
bool MeetingNumberIsDigits(const QStringList& args);

// Fills the zero-filled record (and the password string for the secret form)
// from the arguments (args[0] is the program). 1 when the command line carries
// login data, else 0 (the record stays zero). Control characters are taken
// out of the address and the name. The server address is left as written; ResolveServerAddress turns a host
// name into its address. No password reaches a log line.
int ParseCommandLine(const QStringList& args, ST_LOGIN_INFO* record, QString* password);

// Percent decoding ("%41" -> 'A'; a "%" without two hex digits and "+" stay as
// they are) of the UTF-8 bytes of text, read back as UTF-8.
QString UrlDecodeToCString(const QString& text);
QString Utf8ToCString(const QByteArray& text);

// The argument as it may be logged: percent-decoded as the parser decodes it,
// and the value of every "pwd" key masked, whatever its case or encoding.
QString MaskPassword(const QString& text);

// Replaces a host name in the record's server address by its first IPv4
// address; an address, a ";"-separated list or an unknown name stays. Blocks
// on the resolver: call it off the GUI thread.
void ResolveServerAddress(ST_LOGIN_INFO* record);

// Overwrites the bytes of the process's arguments, so that a password given
// on the command line does not stay readable in the process list.
void ClearArguments(int argc, char** argv);

}  // namespace kz::app
