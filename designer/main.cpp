// Program entry of the coil designer. The command line is ignored.
#include "designer/main_loop.h"

int main() { return designer_main(); }
