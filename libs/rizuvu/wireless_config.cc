// Phys of wifi-device sections.
#include "wireless_config.h"

#include <glob.h>
#include <strings.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "uci.h"

namespace {

const char kPhyClass[] = "/sys/class/ieee80211";
const char kDevices[] = "/sys/devices/";

// How a section names its device: one of the options path, macaddr, phy.
struct DeviceRef {
  const char *option = nullptr;  // name of the option, null when the section has none
  const char *value = nullptr;   // inside the loaded package
};

// The first of path, macaddr and phy that the wifi-device section sets.
bool find_device_ref(uci_context *ctx, uci_package *pkg, const char *section, DeviceRef *ref) {
  uci_element *se = nullptr;
  if (uci_lookup_next(ctx, &se, &pkg->sections, section) != UCI_OK ||
      std::strcmp(uci_to_section(se)->type, "wifi-device") != 0)
    return false;
  static const char *const kOptions[] = {"path", "macaddr", "phy"};
  for (const char *name : kOptions) {
    uci_element *oe = nullptr;
    if (uci_lookup_next(ctx, &oe, &uci_to_section(se)->options, name) != UCI_OK) continue;
    const uci_option *o = uci_to_option(oe);
    if (o->type != UCI_TYPE_STRING || o->string[0] == '\0') continue;
    ref->option = name;
    ref->value = o->string;
    return true;
  }
  return false;
}

// The phy's address from its sysfs directory, without the newline; empty
// when it cannot be read.
void phy_address(const char *dir, char line[32]) {
  line[0] = '\0';
  char path[PATH_MAX];
  int n = std::snprintf(path, sizeof path, "%s/macaddress", dir);
  if (n < 0 || static_cast<size_t>(n) >= sizeof path) return;
  FILE *f = std::fopen(path, "r");
  if (f == nullptr) return;
  if (std::fgets(line, 32, f) == nullptr) line[0] = '\0';
  std::fclose(f);
  line[std::strcspn(line, "\n")] = '\0';
}

bool phy_matches(const char *dir, const char *name, const DeviceRef &ref) {
  if (std::strcmp(ref.option, "phy") == 0) return std::strcmp(ref.value, name) == 0;
  if (std::strcmp(ref.option, "macaddr") == 0) {
    char address[32];
    phy_address(dir, address);
    return strcasecmp(address, ref.value) == 0;
  }
  char link[PATH_MAX], device[PATH_MAX];
  int n = std::snprintf(link, sizeof link, "%s/device", dir);
  if (n < 0 || static_cast<size_t>(n) >= sizeof link) return false;
  if (realpath(link, device) == nullptr) return false;
  size_t prefix = sizeof kDevices - 1;
  return std::strncmp(device, kDevices, prefix) == 0 && std::strcmp(device + prefix, ref.value) == 0;
}

// The phy that ref names, into phy (size bytes).
int matching_phy(const DeviceRef &ref, char *phy, size_t size) {
  char pattern[sizeof kPhyClass + 2];
  std::snprintf(pattern, sizeof pattern, "%s/*", kPhyClass);
  glob_t found{};
  int status = -1;
  bool listed = glob(pattern, 0, nullptr, &found) == 0;
  for (size_t i = 0; listed && i < found.gl_pathc && status != 0; i++) {
    const char *name = std::strrchr(found.gl_pathv[i], '/') + 1;
    if (phy_matches(found.gl_pathv[i], name, ref)) {
      std::snprintf(phy, size, "%s", name);
      status = 0;
    }
  }
  globfree(&found);
  return status;
}

}  // namespace

int wireless_section_phy(const char *section, char *phy, size_t size) {
  uci_context *ctx = uci_alloc_context();
  if (ctx == nullptr) return -1;
  uci_package *pkg = nullptr;
  int status = -1;
  if (uci_load(ctx, "wireless", &pkg) == UCI_OK) {
    DeviceRef ref;
    if (find_device_ref(ctx, pkg, section, &ref)) status = matching_phy(ref, phy, size);
    uci_unload(ctx, pkg);
  }
  uci_free_context(ctx);
  return status;
}
