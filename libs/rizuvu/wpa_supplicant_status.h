// What wpa_supplicant tells of an interface it runs: its answer to the
// command STATUS on its control socket, lines of key=value.
#pragma once

#include "rizuvu.h"

// The mesh ID of a mesh point, from a STATUS answer (NUL-terminated text):
// the ssid line, decoded from the escapes wpa_supplicant writes SSIDs with
// (\\ \" \e \n \r \t \xHH) and cut to 32 bytes, when the mode line says
// mesh. Returns 0, or -1 when the answer is not that of a mesh point with
// an ID.
int wpa_supplicant_parse_mesh_id(const char *answer, char ssid[RIZUVU_SSID_SIZE]);

// Asks wpa_supplicant for the status of interface ifname. Returns 0, or -1
// when wpa_supplicant has no socket for it, does not answer, or runs no
// mesh point there.
int wpa_supplicant_mesh_id(const char *ifname, char ssid[RIZUVU_SSID_SIZE]);
