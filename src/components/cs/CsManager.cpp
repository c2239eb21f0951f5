#include "components/cs/CsManager.h"

// The network implementation follows; until then no client object is made.
ICsManager* JV_CreateCsManager() {
  return nullptr;
}
void JV_DestroyCsManager(ICsManager* manager) {
  delete manager;
}
