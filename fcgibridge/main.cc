/*
 * Passes the command line on; scriptgate_main's result becomes the exit status.
 */
#include "app.h"

int main(int argc, char **argv) { return scriptgate_main(argc, argv); }
