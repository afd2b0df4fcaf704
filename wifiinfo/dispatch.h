// Program entry of rizuvu: argument forms, device and backend lookup and
// command selection.
#pragma once

// Runs rizuvu with the program's arguments; returns the exit status.
int rizuvu_main(int argc, char **argv);
