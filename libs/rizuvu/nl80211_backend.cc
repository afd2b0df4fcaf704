// The "nl80211" backend: Linux wireless interfaces through nl80211.
#include "backends.h"

const rizuvu_ops *nl80211_backend() { return nullptr; }
void nl80211_backend_release() {}
