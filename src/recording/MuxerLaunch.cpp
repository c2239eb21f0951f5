/*
 * Runs the muxer as a child process and lists the recordings in a folder that still lack an MP4.
 * Each entry the search returns can be handed to RunMuxer as it is. The search goes by file names
 * alone and opens no piece.
 */
#include "recording/MuxerLaunch.h"

#include <dirent.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <set>

#include "platform/core/Log.h"
#include "recording/RecordRules.h"

extern char** environ;

namespace kz::recording {

int RunMuxer(const std::string& muxerPath, const MuxInputs& in) {
  std::vector<std::string> args = {muxerPath, in.h264, in.aac, in.mp4, in.vtimestamp};
  std::vector<char*> argv;
  // These pointers lead into the strings of args, so args must stay unchanged until the spawn
  // returns.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, muxerPath.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
    LOG_WARN("recording: cannot start the muxer %s", muxerPath.c_str());
    return kMuxNotStarted;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return kMuxNotStarted;
  }
  // An exit status is 0 to 255, so it cannot be mistaken for kMuxNotStarted (-1).
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return kMuxFailed;  // killed by a signal
}

std::vector<MuxInputs> FindUnmuxedRecordings(const std::string& folder) {
  std::vector<MuxInputs> out;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return out;
  std::set<std::string> stems;
  while (dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name.rfind("Rec_", 0) != 0) continue;
    for (const char* ext : {".h264", ".aac", ".vtimestamp"}) {
      const std::string x = ext;
      // Rec_1.h264 and Rec_1.aac both give the stem Rec_1, which the set keeps once; one piece is
      // enough.
      if (name.size() > x.size() && name.compare(name.size() - x.size(), x.size(), x) == 0)
        stems.insert(name.substr(0, name.size() - x.size()));
    }
  }
  closedir(dir);
  for (const std::string& stem : stems) {
    const RecordPaths p = PathsForMp4(folder + "/" + stem + ".mp4");
    struct stat st{};
    if (stat(p.mp4.c_str(), &st) == 0) continue;  // made already; the pieces are the user's to keep
    out.push_back({p.h264, p.aac, p.mp4, p.vtimestamp});
  }
  return out;
}

}  // namespace kz::recording
