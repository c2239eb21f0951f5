// The client process: start-up in a fixed order, the meeting entry, and an
// orderly shut-down (SIGTERM and SIGINT end it the same way).
#pragma once

namespace kz::app {

// Runs the whole program; returns the process's exit code.
int RunClient(int argc, char** argv);

}  // namespace kz::app
