// Argument forms, device lookup and command selection.
#include "dispatch.h"

#include <glob.h>

#include <cstdio>
#include <cstring>

#include "reports.h"

namespace {

const char kUsage[] =
    "Usage:\n"
    "\trizuvu <device> info\n"
    "\trizuvu <device> scan\n"
    "\trizuvu <device> txpowerlist\n"
    "\trizuvu <device> freqlist\n"
    "\trizuvu <device> assoclist\n"
    "\trizuvu <device> countrylist\n"
    "\trizuvu <device> htmodelist\n"
    "\trizuvu <backend> phyname <section>\n";

// The exit status of a run whose reports are out: 1 when a backend lost its
// way to the driver, as what the reports say is then no answer of the
// device, else status.
int run_status(int status) { return rizuvu_lost() ? 1 : status; }

// The info report of every interface under /sys/class/net that a backend
// serves, each followed by an empty line.
int overview() {
  glob_t found{};
  if (glob("/sys/class/net/*", 0, nullptr, &found) == 0) {
    for (size_t i = 0; i < found.gl_pathc; i++) {
      const char *path = found.gl_pathv[i];
      const char *slash = std::strrchr(path, '/');
      const char *ifname = slash != nullptr ? slash + 1 : path;
      const rizuvu_ops *ops = rizuvu_backend(ifname);
      if (ops == nullptr) continue;
      report_info(ops, ifname);
      std::printf("\n");
    }
  }
  globfree(&found);
  return run_status(0);
}

// Runs the device command chosen by the first letter of the command word;
// false for an unknown command.
bool run_device_command(const rizuvu_ops *ops, const char *ifname, const char *command) {
  switch (command[0]) {
    case 'a': report_station_table(ops, ifname); return true;
    case 'c': report_country_list(ops, ifname); return true;
    case 'f': report_frequency_list(ops, ifname); return true;
    case 'h': report_ht_modes(ops, ifname); return true;
    case 'i': report_info(ops, ifname); return true;
    case 's': report_scan(ops->scanlist, ifname); return true;
    case 't': report_txpower_list(ops, ifname); return true;
    default: return false;
  }
}

int device_form(const char *ifname, const char *command) {
  const rizuvu_ops *ops = rizuvu_backend(ifname);
  if (ops == nullptr) {
    std::fprintf(stderr, "No such wireless device: %s\n", ifname);
    rizuvu_finish();
    return 1;
  }
  int status = 0;
  if (!run_device_command(ops, ifname, command)) {
    std::fprintf(stderr, "Unknown command: %s\n", command);
    status = 1;
  }
  status = run_status(status);
  rizuvu_finish();
  return status;
}

int backend_form(const char *backend, const char *command, const char *section) {
  const rizuvu_ops *ops = rizuvu_backend_by_name(backend);
  int status = 0;
  if (ops == nullptr) {
    std::fprintf(stderr, "No such wireless backend: %s\n", backend);
    status = 1;
  } else if (command[0] == 'p') {
    report_phy_name(ops, section);
  } else {
    std::fprintf(stderr, "Unknown command: %s\n", command);
    status = 1;
  }
  status = run_status(status);
  rizuvu_finish();
  return status;
}

}  // namespace

int rizuvu_main(int argc, char **argv) {
  int status;
  if (argc == 2) {
    std::fputs(kUsage, stderr);
    status = 1;
  } else if (argc <= 1) {
    status = overview();
  } else if (argc == 3) {
    status = device_form(argv[1], argv[2]);
  } else {
    status = backend_form(argv[1], argv[2], argv[3]);
  }
  std::fflush(stdout);
  return status;
}
