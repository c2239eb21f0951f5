// kzclient: the desktop meeting client (see app/ClientMain.h).
#include "app/ClientMain.h"

int main(int argc, char** argv) {
  return kz::app::RunClient(argc, argv);
}
