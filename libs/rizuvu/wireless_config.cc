// Phys of wifi-device sections.
#include "wireless_config.h"

#include <glob.h>
#include <strings.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "uci.h"

namespace {

const char kPhyClass[] = "/sys/class/ieee80211";
const char kDevices[] = "/sys/devices/";

// How a section names its device: one of the options path, macaddr, phy.
struct DeviceRef {
  std::string option;  // name of the option, empty when the section has none
  std::string value;
};

// The first of path, macaddr and phy that the wifi-device section sets.
bool read_device_ref(const char *section, DeviceRef *ref) {
  uci_context *ctx = uci_alloc_context();
  if (ctx == nullptr) return false;
  uci_package *pkg = nullptr;
  if (uci_load(ctx, "wireless", &pkg) != UCI_OK) {
    uci_free_context(ctx);
    return false;
  }
  uci_element *se = nullptr;
  if (uci_lookup_next(ctx, &se, &pkg->sections, section) == UCI_OK &&
      std::strcmp(uci_to_section(se)->type, "wifi-device") == 0) {
    for (const char *name : {"path", "macaddr", "phy"}) {
      uci_element *oe = nullptr;
      if (uci_lookup_next(ctx, &oe, &uci_to_section(se)->options, name) != UCI_OK) continue;
      const uci_option *o = uci_to_option(oe);
      if (o->type != UCI_TYPE_STRING || o->string[0] == '\0') continue;
      ref->option = name;
      ref->value = o->string;
      break;
    }
  }
  uci_unload(ctx, pkg);
  uci_free_context(ctx);
  return !ref->option.empty();
}

// The phy's address from its sysfs directory, without the newline.
std::string phy_address(const std::string &dir) {
  char line[32] = "";
  FILE *f = std::fopen((dir + "/macaddress").c_str(), "r");
  if (f == nullptr) return "";
  if (std::fgets(line, sizeof line, f) == nullptr) line[0] = '\0';
  std::fclose(f);
  line[std::strcspn(line, "\n")] = '\0';
  return line;
}

bool phy_matches(const std::string &dir, const char *name, const DeviceRef &ref) {
  if (ref.option == "phy") return ref.value == name;
  if (ref.option == "macaddr") return strcasecmp(phy_address(dir).c_str(), ref.value.c_str()) == 0;
  char device[PATH_MAX];
  if (realpath((dir + "/device").c_str(), device) == nullptr) return false;
  return kDevices + ref.value == device;
}

}  // namespace

int wireless_section_phy(const char *section, char *phy, size_t size) {
  DeviceRef ref;
  if (!read_device_ref(section, &ref)) return -1;
  glob_t found{};
  int status = -1;
  bool listed = glob((std::string(kPhyClass) + "/*").c_str(), 0, nullptr, &found) == 0;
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
