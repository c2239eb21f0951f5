/* Stand-in for the camera vendors' libraries (libCDll.so, libCDLL_301P.so),
 * loaded only by the test program through its run path. Every call is
 * appended to a log that the test reads back. MotoDown is left out on
 * purpose: a missing movement export has its own behaviour. */
#include <stdbool.h>
#include <stdio.h>
#include <string.h>

static char g_log[4096];

static void Append(const char* text) {
  size_t used = strlen(g_log);
  snprintf(g_log + used, sizeof g_log - used, "%s;", text);
}

const char* FakeVendorLog(void) { return g_log; }
void FakeVendorClear(void) { g_log[0] = '\0'; }

int ZX_Control(int nCommand, int nAddress) {
  char line[64];
  snprintf(line, sizeof line, "ZX_Control(%d,%d)", nCommand, nAddress);
  Append(line);
  return 1;
}

void MotoUp(void) { Append("MotoUp"); }
void MotoRight(void) { Append("MotoRight"); }
void MotoLeft(void) { Append("MotoLeft"); }

bool OpenCam(int camera) {
  char line[64];
  snprintf(line, sizeof line, "OpenCam(%d)", camera);
  Append(line);
  return true;
}

bool CloseCam(void) {
  Append("CloseCam");
  return true;
}

int GetCamNum(void) {
  Append("GetCamNum");
  return 1;
}

bool GetCamName(int camera, char* name) {
  char line[64];
  /* The caller hands a zeroed buffer of 512 bytes. */
  int zeroed = 1;
  for (int i = 0; i < 512; ++i) zeroed &= name[i] == 0;
  snprintf(line, sizeof line, "GetCamName(%d,%s)", camera, zeroed ? "zeroed" : "dirty");
  Append(line);
  strcpy(name, "cam");
  return true;
}
