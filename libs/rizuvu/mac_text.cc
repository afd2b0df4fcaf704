// MAC address texts.
#include "mac_text.h"

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool mac_from_text(const char *text, size_t size, uint8_t mac[6]) {
  // Six pairs and five colons make 17 characters, so the indexes below stay within size.
  if (size != 17) return false;
  for (int i = 0; i < 6; i++) {
    int hi = hex_digit(text[3 * i]), lo = hex_digit(text[3 * i + 1]);
    // A failure at a later pair leaves the earlier bytes of mac written.
    if (hi < 0 || lo < 0 || (i < 5 && text[3 * i + 2] != ':')) return false;
    mac[i] = static_cast<uint8_t>(hi << 4 | lo);
  }
  return true;
}
