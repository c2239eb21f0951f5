#include "components/ds/DsManager.h"

// The network implementation follows; until then no client object is made.
IDsManager* JV_CreateDsManager() {
  return nullptr;
}
void JV_DestroyDsManager(IDsManager* manager) {
  delete manager;
}
