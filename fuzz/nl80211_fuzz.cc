// nl80211 answers and the 802.11 information elements of scan results (sent
// by any access point in range). Input: the first byte picks the decoder;
// the rest is the element list, or the attributes of a generic netlink
// message as the kernel would send it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <netlink/genl/genl.h>
#include <netlink/msg.h>

#include "nl80211_parse.h"

namespace {

// A heap copy of exactly the input, so a read past it is caught.
std::unique_ptr<uint8_t[]> exact_copy(const uint8_t *data, size_t size) {
  std::unique_ptr<uint8_t[]> copy(new uint8_t[size ? size : 1]);
  if (size)
    memcpy(copy.get(), data, size);
  return copy;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1)
    return 0;
  uint8_t which = data[0] % 7;
  data++;
  size--;
  if (which == 6) {
    auto ies = exact_copy(data, size);
    scan_record cell;
    memset(&cell, 0, sizeof cell);
    nl80211_parse_ies(ies.get(), size, &cell);
    return 0;
  }
  // Attributes that do not fit a netlink message are not what a socket
  // delivers.
  if (size > 60000)
    return 0;
  nl_msg *msg = nlmsg_alloc_size(size + 256);
  if (!msg)
    abort();
  genlmsg_put(msg, 0, 0, 0x1c, 0, 0, 0, 0);
  if (nlmsg_append(msg, const_cast<uint8_t *>(data), size, 0) == 0) {
    switch (which) {
      case 0: {
        Nl80211Interface i;
        nl80211_parse_interface(msg, &i);
        break;
      }
      case 1: {
        std::unique_ptr<Nl80211Wiphy> w(new Nl80211Wiphy());
        nl80211_parse_wiphy(msg, w.get());
        nl80211_parse_wiphy(msg, w.get());  // a dump adds message after message
        break;
      }
      case 2: {
        station_record s;
        nl80211_parse_station(msg, &s);
        break;
      }
      case 3: {
        Nl80211Survey s;
        nl80211_parse_survey(msg, &s);
        break;
      }
      case 4: {
        scan_record cell;
        bool associated = false;
        nl80211_parse_bss(msg, &cell, &associated);
        break;
      }
      case 5: {
        char country[RIZUVU_COUNTRY_SIZE];
        if (nl80211_parse_regdom(msg, country) == 0 && !memchr(country, '\0', sizeof country))
          abort();  // a country code without its terminator
        break;
      }
    }
  }
  nlmsg_free(msg);
  return 0;
}
