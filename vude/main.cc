/*
 * Passes the command line to vude_main and returns its result as the exit status.
 */
#include "transfer/run.h"

int main(int argc, char **argv) { return vude_main(argc, argv); }
