// rizuvu: information about the wireless interfaces.
#include "dispatch.h"

int main(int argc, char **argv) { return rizuvu_main(argc, argv); }
