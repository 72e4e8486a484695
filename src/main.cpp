// The client's entry point: everything happens in the application object's start-up.
#include "ui/orin_player_app.h"

int main(int argc, char** argv) {
  orin::COrinPlayerApp app;
  return app.Run(argc, argv);
}
