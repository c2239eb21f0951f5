// Roles this test program plays when a test starts it again as a child:
//   <program> --child-role <name> <args...>
#pragma once

#include <QString>
#include <QStringList>

namespace kz::test {

// Runs the role named on the command line, if any; true (with the exit code in
// *rc) when this process was a child.
bool RunChildRole(int argc, char** argv, int* rc);

// Runs a role in a child process of this program and waits for it; returns
// its exit code, or -1 when it could not be run.
int RunChild(const QString& role, const QStringList& args, int timeout_ms = 20000);

// The path of this test program.
QString SelfPath();

}  // namespace kz::test
