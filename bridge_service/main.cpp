// Entry of TovraBridge, the local HTTPS bridge between the web site and the desktop program.
#include "bridge_service/src/bridge_main.h"

int main(int argc, char** argv) {
  return bridge_service::BridgeMain(argc, argv);
}
