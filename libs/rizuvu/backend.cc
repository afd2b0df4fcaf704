// Backend lookup by interface and by name.
#include <cstring>

#include "backends.h"

namespace {

using BackendGetter = const rizuvu_ops *(*)();

// In the order in which they are asked: a simulated interface hides a real
// one of the same name.
const BackendGetter kBackends[] = {sim_backend, nl80211_backend};

}  // namespace

const rizuvu_ops *rizuvu_backend(const char *ifname) {
  if (ifname == nullptr || *ifname == '\0') return nullptr;
  for (BackendGetter get : kBackends) {
    const rizuvu_ops *ops = get();
    if (ops != nullptr && ops->probe != nullptr && ops->probe(ifname)) return ops;
  }
  return nullptr;
}

const rizuvu_ops *rizuvu_backend_by_name(const char *name) {
  if (name == nullptr) return nullptr;
  for (BackendGetter get : kBackends) {
    const rizuvu_ops *ops = get();
    if (ops != nullptr && std::strcmp(ops->name, name) == 0) return ops;
  }
  return nullptr;
}

const char *rizuvu_type(const char *ifname) {
  const rizuvu_ops *ops = rizuvu_backend(ifname);
  return ops != nullptr ? ops->name : nullptr;
}

// The simulation backend answers from memory and cannot lose its way.
int rizuvu_lost() { return nl80211_backend_lost() ? 1 : 0; }

void rizuvu_finish() {
  sim_backend_release();
  nl80211_backend_release();
}
