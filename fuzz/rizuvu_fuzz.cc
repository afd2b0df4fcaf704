// Simulation files: the reader, every report of rizuvu on the interfaces
// and phys the file declares, and every backend operation into an area of
// exactly its documented size (heap areas, so a write past one is caught).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "dispatch.h"
#include "fuzz_support.h"
#include "rizuvu.h"
#include "sim_world.h"

namespace {

// Interfaces and phys looked at per input: the reports of one are the
// reports of all.
constexpr size_t kNamesLooked = 3;

int run(const char *first, const char *second, const char *third = nullptr) {
  char *argv[] = {const_cast<char *>("rizuvu"), const_cast<char *>(first),
                  const_cast<char *>(second), const_cast<char *>(third), nullptr};
  return rizuvu_main(third ? 4 : 3, argv);
}

void text_op(int (*op)(const char *, char *), const char *ifname, size_t size) {
  if (!op)
    return;
  std::unique_ptr<char[]> area(new char[size]);
  memset(area.get(), 0, size);
  if (op(ifname, area.get()) == 0 && !memchr(area.get(), '\0', size))
    abort();  // a text that fills its area without a terminator
}

void list_op(int (*op)(const char *, char *, int *), const char *ifname) {
  if (!op)
    return;
  std::unique_ptr<char[]> area(new char[RIZUVU_LIST_SIZE]);
  int len = -1;
  if (op(ifname, area.get(), &len) == 0 && (len < 0 || len > RIZUVU_LIST_SIZE))
    abort();
}

void every_operation(const rizuvu_ops *ops, const char *ifname) {
  int (*ints[])(const char *, int *) = {
      ops->mode,      ops->channel, ops->frequency, ops->frequency_offset, ops->txpower,
      ops->txpower_offset, ops->bitrate, ops->signal, ops->noise, ops->quality,
      ops->quality_max, ops->mbssid_support, ops->hwmodelist, ops->htmodelist};
  for (auto op : ints) {
    int value;
    if (op)
      op(ifname, &value);
  }
  text_op(ops->ssid, ifname, RIZUVU_SSID_SIZE);
  text_op(ops->bssid, ifname, RIZUVU_MAC_TEXT_SIZE);
  text_op(ops->country, ifname, RIZUVU_COUNTRY_SIZE);
  text_op(ops->hardware_name, ifname, RIZUVU_NAME_SIZE);
  text_op(ops->phyname, ifname, RIZUVU_NAME_SIZE);
  if (ops->hardware_id) {
    std::unique_ptr<hardware_id_record> id(new hardware_id_record);
    ops->hardware_id(ifname, id.get());
  }
  if (ops->encryption) {
    std::unique_ptr<crypto_record> crypto(new crypto_record);
    ops->encryption(ifname, crypto.get());
  }
  list_op(ops->assoclist, ifname);
  list_op(ops->txpwrlist, ifname);
  list_op(ops->scanlist, ifname);
  list_op(ops->freqlist, ifname);
  list_op(ops->countrylist, ifname);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzScratch scratch;
  static bool ready = [] {
    return setenv("RIZUVU_SIM", (fuzz_dir() + "/world.sim").c_str(), 1) == 0;
  }();
  if (!ready)
    abort();
  Text text(reinterpret_cast<const char *>(data), size);
  SimWorld world;
  Text error;
  if (sim_parse(text, &world, &error) != 0)
    return 0;
  fuzz_write_file("world.sim", std::string(text.data(), text.size()));

  static const char *const kCommands[] = {"info",     "scan",        "txpowerlist", "freqlist",
                                          "assoclist", "countrylist", "htmodelist"};
  for (size_t i = 0; i < world.interfaces.size() && i < kNamesLooked; i++) {
    const Text &name = world.interfaces[i].name;
    if (name.empty() || name.find('\0') != Text::npos)
      continue;  // not a name a command line can carry
    const char *ifname = name.c_str();
    for (const char *command : kCommands)
      run(ifname, command);
    const rizuvu_ops *ops = rizuvu_backend(ifname);
    if (!ops || strcmp(ops->name, "sim") != 0)
      abort();  // every interface of a good file is served by the simulation
    every_operation(ops, ifname);
    rizuvu_finish();
  }
  for (size_t i = 0; i < world.phys.size() && i < kNamesLooked; i++)
    if (world.phys[i].section.find('\0') == Text::npos)
      run("sim", "phyname", world.phys[i].section.c_str());
  return 0;
}
