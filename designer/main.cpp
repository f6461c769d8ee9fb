// Program entry of the coil designer; the command line is read by designer_main
// (designer/command_line.h).
#include "designer/main_loop.h"

int main(int argc, char** argv) { return designer_main(argc, argv); }
