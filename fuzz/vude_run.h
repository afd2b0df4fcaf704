// A run's records as the program entry makes them, for the targets that
// drive the option dispatcher, and their release as at the end of a run.
#pragma once

#include "foundation/records.h"

// Settings with one empty group; messages go to /dev/null.
void vude_run_start(RunSettings *settings);
// Frees everything the run's options left in the records.
void vude_run_finish(RunSettings *settings);
