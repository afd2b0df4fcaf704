// Process-wide settings of the bridge; read-only once the loop runs.
#pragma once

#include <glib.h>

extern gint32 connection_limit;  // --max-connections, default 16
extern gint32 spawn_workers;     // --spawn-workers; 0 = the processors, at least 2
extern gboolean show_version;    // --version
extern gint32 maxluciproc;       // UCI misc.fcgi.maxluciproc; 0 = guard off
extern gint32 minlucimem;        // UCI misc.fcgi.minlucimem in KB; 0 = guard off

// Reads maxluciproc and minlucimem from the UCI package "misc". Problems are
// reported on standard error and leave both settings at 0.
void settings_load_uci();
