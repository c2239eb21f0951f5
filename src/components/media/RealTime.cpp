#include "components/media/RealTime.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/core/Log.h"

namespace kz::media {

void RequestRealTime(const char* name) {
  sched_param param{};
  param.sched_priority = std::min(5, sched_get_priority_max(SCHED_RR));
  // Reset on fork: a program started from this thread runs normally.
  if (sched_setscheduler(0, SCHED_RR | SCHED_RESET_ON_FORK, &param) != 0)
    LOG_DEBUG("%s: no real-time priority (%s); it runs at normal priority", name, std::strerror(errno));
}

void RequestHigherShare(const char* name) {
  // On Linux the nice value belongs to the thread named by its id.
  const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
  if (setpriority(PRIO_PROCESS, tid, -10) != 0)
    LOG_DEBUG("%s: no higher share (%s); it runs at normal priority", name, std::strerror(errno));
}

}  // namespace kz::media
