#include "cli/help.h"

#include <cstdlib>

// Placeholders until the real output lands.
void show_help(char *category) { free(category); }
void show_version() {}
void show_engines() {}
