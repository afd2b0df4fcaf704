// Formatters of encryption settings.
#include <cstdio>
#include <cstring>

#include "describe.h"

namespace {

// One table entry. The order of a table, not the value of the bits, sets the order of the words in
// the text.
struct BitWord {
  uint8_t bit;
  const char *word;
};

// Appends the words of the set bits, each followed by the separator, then
// "NONE" when the set is empty or has the none bit, and drops the last
// separator. A set none of whose bits has a word gives "unknown".
const char *bit_words(char *area, size_t size, uint8_t bits, const BitWord *words, size_t count,
                      uint8_t none_bit, const char *separator) {
  area[0] = '\0';
  size_t used = 0;
  auto append = [&](const char *word) {
    // snprintf returns the length the full text would have had, so used can pass size once a word
    // is cut. The test then stops further appends, where size - used would wrap around to a huge
    // number.
    if (used < size) used += std::snprintf(area + used, size - used, "%s%s", word, separator);
  };
  for (size_t i = 0; i < count; i++)
    if (bits & words[i].bit) append(words[i].word);
  // The none bit adds its word after the others, so 802.1X with the none bit gives "802.1X/NONE".
  if (bits == 0 || (bits & none_bit)) append("NONE");
  if (used == 0) return "unknown";
  size_t sep = std::strlen(separator);
  // For PSK and SAE the area holds "PSK/SAE/" with used at 8, and the terminator goes to index 7.
  // A text that was cut has used at size or more and is left as it is.
  if (used < size && used >= sep) area[used - sep] = '\0';
  return area;
}

}  // namespace

const char *describe_auth_suites(uint8_t suites) {
  static char area[DESCRIBE_AUTH_SUITES_SIZE];
  static const BitWord words[] = {
      {RIZUVU_KMGMT_PSK, "PSK"}, {RIZUVU_KMGMT_8021X, "802.1X"}, {RIZUVU_KMGMT_SAE, "SAE"}};
  return bit_words(area, sizeof area, suites, words, 3, RIZUVU_KMGMT_NONE, "/");
}

const char *describe_ciphers(uint8_t ciphers) {
  static char area[DESCRIBE_CIPHERS_SIZE];
  static const BitWord words[] = {
      {RIZUVU_CIPHER_WEP40, "WEP-40"}, {RIZUVU_CIPHER_WEP104, "WEP-104"},
      {RIZUVU_CIPHER_TKIP, "TKIP"},    {RIZUVU_CIPHER_CCMP, "CCMP"},
      {RIZUVU_CIPHER_WRAP, "WRAP"},    {RIZUVU_CIPHER_AESOCB, "AES-OCB"},
      {RIZUVU_CIPHER_CKIP, "CKIP"},
  };
  return bit_words(area, sizeof area, ciphers, words, 7, RIZUVU_CIPHER_NONE, ", ");
}

// Uses describe_auth_suites() and describe_ciphers() on the way, so a caller's earlier results
// from those two are overwritten by this call.
const char *describe_encryption(const crypto_record *crypto) {
  static char area[DESCRIBE_ENCRYPTION_SIZE];
  if (crypto == nullptr) return "unknown";
  if (!crypto->enabled) return "none";
  // Without a WPA version, authentication algorithms mark the network as WEP. Only the pair
  // ciphers are shown in that case.
  if (crypto->wpa_version == 0 && crypto->auth_algs != 0) {
    const char *ciphers = describe_ciphers(crypto->pair_ciphers);
    bool open = crypto->auth_algs & RIZUVU_AUTH_OPEN;
    bool shared = crypto->auth_algs & RIZUVU_AUTH_SHARED;
    const char *kind = open && shared ? "WEP Open/Shared"
                       : open         ? "WEP Open System"
                       : shared       ? "WEP Shared Auth"
                                      : "WEP";
    std::snprintf(area, sizeof area, "%s (%s)", kind, ciphers);
    return area;
  }
  if (crypto->wpa_version == 0) return "none";
  const char *kind;
  switch (crypto->wpa_version) {
    case 1: kind = "WPA"; break;
    case 3: kind = "mixed WPA/WPA2"; break;
    case 2:
      // Both comparisons want the exact set: SAE alone is WPA3 and PSK with SAE is mixed, while
      // any other set, such as 802.1X, stays WPA2.
      kind = crypto->auth_suites == RIZUVU_KMGMT_SAE ? "WPA3"
             : crypto->auth_suites == (RIZUVU_KMGMT_PSK | RIZUVU_KMGMT_SAE) ? "mixed WPA2/WPA3"
                                                                           : "WPA2";
      break;
    default: return "unknown";
  }
  // Both texts come from their own formatters: take them one after the other.
  const char *suites = describe_auth_suites(crypto->auth_suites);
  // The union names a cipher once even when group and pair share it: TKIP for the group and CCMP
  // for the pair give "TKIP, CCMP".
  const char *ciphers = describe_ciphers(crypto->group_ciphers | crypto->pair_ciphers);
  std::snprintf(area, sizeof area, "%s %s (%s)", kind, suites, ciphers);
  return area;
}

const char *describe_station_security(uint8_t wpa_version, uint8_t suites) {
  switch (wpa_version) {
    case 3: return "WPA2PSK";
    case 2:
      // As in describe_encryption(), the set must match exactly. With version 2, sets other than
      // these two give "WPA2PSK", and version 3 does not look at the suites at all.
      if (suites == RIZUVU_KMGMT_SAE) return "SAE";
      if (suites == (RIZUVU_KMGMT_PSK | RIZUVU_KMGMT_SAE)) return "SAEPSKMIX";
      return "WPA2PSK";
    case 1: return "WPAPSK";
    default: return "NONE";
  }
}
