// The "sim" backend: serves the interfaces of the file named by RIZUVU_SIM.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "backends.h"
#include "file_descriptor.h"
#include "sim_world.h"

namespace {

struct SimState {
  bool loaded = false;        // the environment has been looked at
  SimWorld *world = nullptr;  // null when there is no usable file
  rizuvu_ops ops{};           // the table, less the unsupported members

  void release() {
    if (world != nullptr) {
      world->~SimWorld();
      free(world);
      world = nullptr;
    }
  }
  ~SimState() { release(); }
};

// One state for the whole process, without a lock: loading, releasing and the operations must not
// overlap in different threads.
SimState state;

// Reads a regular file of at most SIM_FILE_LIMIT bytes. Anything else is
// refused before a byte is read: a device may never end and a FIFO without
// a writer would block (it is opened without blocking to find that out).
bool read_file(const char *path, Text *text, Text *error) {
  FileDescriptor file{open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
  struct stat st;
  if (file.fd < 0 || fstat(file.fd, &st) != 0) {
    *error = std::strerror(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    *error = "not a regular file";
    return false;
  }
  char buf[4096];
  while (true) {
    ssize_t n = read(file.fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = std::strerror(errno);
      return false;
    }
    if (n == 0) return true;
    if (text->size() + static_cast<size_t>(n) > SIM_FILE_LIMIT) {
      *error = "larger than " + number_text(SIM_FILE_LIMIT) + " bytes";
      return false;
    }
    if (!text->append(buf, static_cast<size_t>(n))) {
      *error = "out of memory";
      return false;
    }
  }
}

// Finds an interface by exact name. The pointer leads into state.world and dies with it, so it
// must not be kept across sim_backend_release. Null comes back for a null name and when no world
// is loaded, which lets the operations run without a check of their own.
const SimInterface *find(const char *ifname) {
  if (!state.world || ifname == nullptr) return nullptr;
  for (const SimInterface &i : state.world->interfaces)
    if (i.name == ifname) return &i;
  return nullptr;
}

// The interface, when it exists and the operation is not made to fail.
const SimInterface *serving(const char *ifname, SimOp op) {
  const SimInterface *i = find(ifname);
  if (i == nullptr) return nullptr;
  // Bit numbers are SimOp values, the same ones parse_ops sets from the file. A bit in the
  // interface's set fails the operation there; a bit in the world's set fails it on every
  // interface.
  uint32_t bit = 1u << op;
  if ((i->failing & bit) != 0 || (state.world->failing & bit) != 0) return nullptr;
  return i;
}

// Shared body of the int operations; the member pointer picks the value. On failure *out is left
// as it was.
int int_value(const char *ifname, SimOp op, int SimValues::*member, int *out) {
  const SimInterface *i = serving(ifname, op);
  if (i == nullptr) return -1;
  *out = i->values.*member;
  return 0;
}

// N is the array size of the member and all N bytes are copied, terminator and padding included.
// The caller's area must hold N bytes, so a text member of SimValues must not outgrow the
// RIZUVU_*_SIZE of its operation.
template <size_t N>
int text_value(const char *ifname, SimOp op, const char (SimValues::*member)[N], char *out) {
  const SimInterface *i = serving(ifname, op);
  if (i == nullptr) return -1;
  std::memcpy(out, i->values.*member, N);
  return 0;
}

// Copies as many whole records as fit into a list area.
template <typename Record>
int list_value(const char *ifname, SimOp op, const List<Record> SimInterface::*member,
               char *buf, int *len) {
  const SimInterface *i = serving(ifname, op);
  if (i == nullptr) return -1;
  const List<Record> &records = i->*member;
  size_t count = records.size();
  if (count > RIZUVU_LIST_SIZE / sizeof(Record)) count = RIZUVU_LIST_SIZE / sizeof(Record);
  if (count > 0) std::memcpy(buf, records.data(), count * sizeof(Record));
  *len = static_cast<int>(count * sizeof(Record));
  return 0;
}

// Looks only at whether the interface exists, so one whose operations are all made to fail is
// still served by this backend.
int sim_probe(const char *ifname) { return find(ifname) != nullptr; }

int sim_mode(const char *i, int *v) { return int_value(i, SIM_MODE, &SimValues::mode, v); }
int sim_channel(const char *i, int *v) { return int_value(i, SIM_CHANNEL, &SimValues::channel, v); }
int sim_frequency(const char *i, int *v) {
  return int_value(i, SIM_FREQUENCY, &SimValues::frequency, v);
}
int sim_frequency_offset(const char *i, int *v) {
  return int_value(i, SIM_FREQUENCY_OFFSET, &SimValues::frequency_offset, v);
}
int sim_txpower(const char *i, int *v) { return int_value(i, SIM_TXPOWER, &SimValues::txpower, v); }
int sim_txpower_offset(const char *i, int *v) {
  return int_value(i, SIM_TXPOWER_OFFSET, &SimValues::txpower_offset, v);
}
int sim_bitrate(const char *i, int *v) { return int_value(i, SIM_BITRATE, &SimValues::bitrate, v); }
int sim_signal(const char *i, int *v) { return int_value(i, SIM_SIGNAL, &SimValues::signal, v); }
int sim_noise(const char *i, int *v) { return int_value(i, SIM_NOISE, &SimValues::noise, v); }
int sim_quality(const char *i, int *v) { return int_value(i, SIM_QUALITY, &SimValues::quality, v); }
int sim_quality_max(const char *i, int *v) {
  return int_value(i, SIM_QUALITY_MAX, &SimValues::quality_max, v);
}
int sim_mbssid_support(const char *i, int *v) {
  return int_value(i, SIM_MBSSID_SUPPORT, &SimValues::mbssid_support, v);
}
int sim_hwmodelist(const char *i, int *v) {
  return int_value(i, SIM_HWMODELIST, &SimValues::hwmodelist, v);
}
int sim_htmodelist(const char *i, int *v) {
  return int_value(i, SIM_HTMODELIST, &SimValues::htmodelist, v);
}

int sim_ssid(const char *i, char *out) { return text_value(i, SIM_SSID, &SimValues::ssid, out); }
int sim_bssid(const char *i, char *out) {
  const SimInterface *iface = serving(i, SIM_BSSID);
  if (iface == nullptr) return -1;
  // An interface without a bssid in the file answers with the all-zero address instead of an empty
  // text. Either text is 17 characters and a terminator, which fills RIZUVU_MAC_TEXT_SIZE.
  std::strcpy(out, iface->values.bssid[0] != '\0' ? iface->values.bssid : "00:00:00:00:00:00");
  return 0;
}
int sim_country(const char *i, char *out) {
  return text_value(i, SIM_COUNTRY, &SimValues::country, out);
}
int sim_hardware_name(const char *i, char *out) {
  return text_value(i, SIM_HARDWARE_NAME, &SimValues::hardware_name, out);
}
int sim_phyname(const char *i, char *out) {
  return text_value(i, SIM_PHYNAME, &SimValues::phyname, out);
}

int sim_hardware_id(const char *i, hardware_id_record *out) {
  const SimInterface *iface = serving(i, SIM_HARDWARE_ID);
  if (iface == nullptr) return -1;
  *out = iface->values.hardware_id;
  return 0;
}

int sim_encryption(const char *i, crypto_record *out) {
  const SimInterface *iface = serving(i, SIM_ENCRYPTION);
  if (iface == nullptr) return -1;
  *out = iface->values.encryption;
  return 0;
}

int sim_assoclist(const char *i, char *buf, int *len) {
  return list_value(i, SIM_ASSOCLIST, &SimInterface::stations, buf, len);
}
int sim_txpwrlist(const char *i, char *buf, int *len) {
  return list_value(i, SIM_TXPWRLIST, &SimInterface::txpowers, buf, len);
}
int sim_scanlist(const char *i, char *buf, int *len) {
  return list_value(i, SIM_SCANLIST, &SimInterface::cells, buf, len);
}
int sim_freqlist(const char *i, char *buf, int *len) {
  return list_value(i, SIM_FREQLIST, &SimInterface::frequencies, buf, len);
}
int sim_countrylist(const char *i, char *buf, int *len) {
  return list_value(i, SIM_COUNTRYLIST, &SimInterface::countries, buf, len);
}

// Takes a configuration section, not an interface, so it cannot go through serving: it checks the
// world itself and obeys only the failing set of the [backend] section. The first entry with the
// name wins.
int sim_lookup_phy(const char *section, char *phy) {
  if (!state.world || section == nullptr) return -1;
  if ((state.world->failing & (1u << SIM_LOOKUP_PHY)) != 0) return -1;
  for (const auto &[name, value] : state.world->phys) {
    if (name == section) {
      // Cuts a longer value to fit; phy must really have RIZUVU_LIST_SIZE bytes.
      std::snprintf(phy, RIZUVU_LIST_SIZE, "%s", value.c_str());
      return 0;
    }
  }
  return -1;
}

// The complete table. It stays constant because load copies it and clears members in the copy, so
// a later load with other unsupported operations starts from the full set again.
const rizuvu_ops kSimOps = {
    .name = "sim",
    .probe = sim_probe,
    .mode = sim_mode,
    .channel = sim_channel,
    .frequency = sim_frequency,
    .frequency_offset = sim_frequency_offset,
    .txpower = sim_txpower,
    .txpower_offset = sim_txpower_offset,
    .bitrate = sim_bitrate,
    .signal = sim_signal,
    .noise = sim_noise,
    .quality = sim_quality,
    .quality_max = sim_quality_max,
    .mbssid_support = sim_mbssid_support,
    .hwmodelist = sim_hwmodelist,
    .htmodelist = sim_htmodelist,
    .ssid = sim_ssid,
    .bssid = sim_bssid,
    .country = sim_country,
    .hardware_id = sim_hardware_id,
    .hardware_name = sim_hardware_name,
    .encryption = sim_encryption,
    .phyname = sim_phyname,
    .assoclist = sim_assoclist,
    .txpwrlist = sim_txpwrlist,
    .scanlist = sim_scanlist,
    .freqlist = sim_freqlist,
    .countrylist = sim_countrylist,
    .lookup_phy = sim_lookup_phy,
};

// Removes the member of an operation from the table.
void clear_member(rizuvu_ops *ops, int op) {
  // A new SimOp needs a case here; without one it falls to the default and stays in the table even
  // when the file calls it unsupported.
  switch (op) {
    case SIM_MODE: ops->mode = nullptr; break;
    case SIM_CHANNEL: ops->channel = nullptr; break;
    case SIM_FREQUENCY: ops->frequency = nullptr; break;
    case SIM_FREQUENCY_OFFSET: ops->frequency_offset = nullptr; break;
    case SIM_TXPOWER: ops->txpower = nullptr; break;
    case SIM_TXPOWER_OFFSET: ops->txpower_offset = nullptr; break;
    case SIM_BITRATE: ops->bitrate = nullptr; break;
    case SIM_SIGNAL: ops->signal = nullptr; break;
    case SIM_NOISE: ops->noise = nullptr; break;
    case SIM_QUALITY: ops->quality = nullptr; break;
    case SIM_QUALITY_MAX: ops->quality_max = nullptr; break;
    case SIM_MBSSID_SUPPORT: ops->mbssid_support = nullptr; break;
    case SIM_HWMODELIST: ops->hwmodelist = nullptr; break;
    case SIM_HTMODELIST: ops->htmodelist = nullptr; break;
    case SIM_SSID: ops->ssid = nullptr; break;
    case SIM_BSSID: ops->bssid = nullptr; break;
    case SIM_COUNTRY: ops->country = nullptr; break;
    case SIM_HARDWARE_ID: ops->hardware_id = nullptr; break;
    case SIM_HARDWARE_NAME: ops->hardware_name = nullptr; break;
    case SIM_ENCRYPTION: ops->encryption = nullptr; break;
    case SIM_PHYNAME: ops->phyname = nullptr; break;
    case SIM_ASSOCLIST: ops->assoclist = nullptr; break;
    case SIM_TXPWRLIST: ops->txpwrlist = nullptr; break;
    case SIM_SCANLIST: ops->scanlist = nullptr; break;
    case SIM_FREQLIST: ops->freqlist = nullptr; break;
    case SIM_COUNTRYLIST: ops->countrylist = nullptr; break;
    case SIM_LOOKUP_PHY: ops->lookup_phy = nullptr; break;
    default: break;
  }
}

// Reads and parses the file; false with a message when that fails.
bool read_world(const char *path, SimWorld *world, Text *error) {
  Text text;
  if (!read_file(path, &text, error)) return false;
  return sim_parse(text, world, error) == 0;
}

void load() {
  state.loaded = true;
  const char *path = std::getenv("RIZUVU_SIM");
  if (path == nullptr || *path == '\0') return;
  void *area = malloc(sizeof(SimWorld));
  if (area == nullptr) {
    std::fprintf(stderr, "RIZUVU_SIM: %s: out of memory\n", path);
    return;
  }
  SimWorld *world = new (area) SimWorld();
  Text error;
  if (!read_world(path, world, &error)) {
    // A message that could not be made whole was cut short by memory.
    std::fprintf(stderr, "RIZUVU_SIM: %s: %s\n", path,
                 error.failed() || error.empty() ? "out of memory" : error.c_str());
    world->~SimWorld();
    free(world);
    return;
  }
  state.ops = kSimOps;
  for (int op = 0; op < SIM_OP_COUNT; op++)
    if ((world->unsupported & (1u << op)) != 0) clear_member(&state.ops, op);
  state.world = world;
}

}  // namespace

// Returns null when RIZUVU_SIM is unset or empty or its file could not be used. Otherwise the
// pointer is the same after every load.
const rizuvu_ops *sim_backend() {
  if (!state.loaded) load();
  return state.world ? &state.ops : nullptr;
}

void sim_backend_release() {
  state.release();
  state.loaded = false;
}
