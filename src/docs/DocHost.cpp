#include "docs/DocHost.h"

namespace kzdocs {

CDocHost& DocHost() {
  static CDocHost host;
  return host;
}

}  // namespace kzdocs
