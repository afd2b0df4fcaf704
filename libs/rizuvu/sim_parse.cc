// Reader of simulation files: sections of "key = value" lines.
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "mac_text.h"
#include "sim_world.h"

// Turns the text of a simulation file into a SimWorld. sim_parse cuts and numbers the lines,
// parse_line tells headers from keys, and start_section notes in the Reader which section and
// interface the following keys belong to. Plain keys are looked up in a field table and set_field
// writes the value at the field's offset; keys that add to a list or a set of operations have
// parsers of their own. The first error ends the reading: the parser that finds it leaves a
// message, and sim_parse adds the line number and empties the world.
const char *const SIM_OP_NAMES[SIM_OP_COUNT] = {
    "mode", "channel", "frequency", "frequency_offset", "txpower",
    "txpower_offset", "bitrate", "signal", "noise", "quality",
    "quality_max", "mbssid_support", "hwmodelist", "htmodelist",
    "ssid", "bssid", "country", "hardware_id", "hardware_name",
    "encryption", "phyname", "assoclist", "txpwrlist", "scanlist",
    "freqlist", "countrylist", "lookup_phy",
};

namespace {

// How the value of a field is written and stored.
enum class Kind {
  Int,         // int, in [min, max]
  U8, I8, U16, U32,  // integers of that width, in [min, max]
  U64,         // unsigned 64-bit integer
  Mode,        // an operating mode by name or number up to max, stored as int or uint32
  Mac,         // six bytes from "xx:xx:xx:xx:xx:xx"
  MacText,     // the same, stored as upper-case text
  Text,        // a text of at most size - 1 bytes, NUL-padded
  RawText,     // a text of at most size bytes, NUL-padded, no terminator needed
  Crypto,      // crypto_record from six numbers
  HardwareId,  // hardware_id_record from four numbers
  Rate,        // rate_record from "kbit [flags [mcs [width [nss]]]]"
  ScanSignal,  // dBm from -256 to -1, stored as one byte of dBm + 256
};

// One settable field of a section.
struct Field {
  const char *key;
  Kind kind;
  size_t offset;   // in the record the section fills
  size_t size;     // bytes of the field
  long long min;   // range of integer kinds
  long long max;
};

// The key in the file is the member's own name, so renaming a member of SimValues changes the file
// format.
#define INT_FIELD(name, lo, hi) {#name, Kind::Int, offsetof(SimValues, name), sizeof(int), lo, hi}
// For kinds that do not look at min and max; both are 0 here.
#define TEXT_FIELD(rec, key, name, kind) {key, kind, offsetof(rec, name), sizeof(rec::name), 0, 0}

// The bounds are long long so that parse_number can compare before the value is narrowed to its
// field.
const long long kIntMin = -2147483648LL;
const long long kIntMax = 2147483647LL;

// Plain keys of an [interface] section, with offsets into SimValues. Mode stops at kIntMax because
// the value ends up in an int.
const Field kInterfaceFields[] = {
    {"mode", Kind::Mode, offsetof(SimValues, mode), sizeof(int), 0, kIntMax},
    INT_FIELD(channel, kIntMin, kIntMax),
    INT_FIELD(frequency, kIntMin, kIntMax),
    INT_FIELD(frequency_offset, kIntMin, kIntMax),
    INT_FIELD(txpower, kIntMin, kIntMax),
    INT_FIELD(txpower_offset, kIntMin, kIntMax),
    INT_FIELD(bitrate, kIntMin, kIntMax),
    INT_FIELD(signal, kIntMin, kIntMax),
    INT_FIELD(noise, kIntMin, kIntMax),
    INT_FIELD(quality, kIntMin, kIntMax),
    INT_FIELD(quality_max, kIntMin, kIntMax),
    INT_FIELD(mbssid_support, kIntMin, kIntMax),
    INT_FIELD(hwmodelist, kIntMin, kIntMax),
    INT_FIELD(htmodelist, kIntMin, kIntMax),
    TEXT_FIELD(SimValues, "ssid", ssid, Kind::Text),
    TEXT_FIELD(SimValues, "bssid", bssid, Kind::MacText),
    TEXT_FIELD(SimValues, "country", country, Kind::Text),
    TEXT_FIELD(SimValues, "hardware_name", hardware_name, Kind::Text),
    TEXT_FIELD(SimValues, "phyname", phyname, Kind::Text),
    TEXT_FIELD(SimValues, "hardware_id", hardware_id, Kind::HardwareId),
    TEXT_FIELD(SimValues, "encryption", encryption, Kind::Crypto),
};

// Like TEXT_FIELD, but with a range. The range must fit the kind, because store_integer narrows
// without a check.
#define REC_FIELD(rec, key, name, kind, lo, hi) {key, kind, offsetof(rec, name), sizeof(rec::name), lo, hi}

// Keys of a [station] section, with offsets into station_record. Some keys differ from the member
// they fill: "idle" sets inactive_ms, "connected" sets connected_s and "encryption" sets crypto.
// The 0, 0 range of the U64 entries is not a limit; parse_u64 takes the full 64 bits.
const Field kStationFields[] = {
    TEXT_FIELD(station_record, "mac", mac, Kind::Mac),
    REC_FIELD(station_record, "hwmodes", hwmodes, Kind::U8, 0, 255),
    TEXT_FIELD(station_record, "encryption", crypto, Kind::Crypto),
    REC_FIELD(station_record, "signal", signal, Kind::I8, -128, 127),
    REC_FIELD(station_record, "noise", noise, Kind::I8, -128, 127),
    REC_FIELD(station_record, "idle", inactive_ms, Kind::U32, 0, 4294967295LL),
    REC_FIELD(station_record, "connected", connected_s, Kind::U32, 0, 4294967295LL),
    REC_FIELD(station_record, "rx_packets", rx_packets, Kind::U32, 0, 4294967295LL),
    REC_FIELD(station_record, "tx_packets", tx_packets, Kind::U32, 0, 4294967295LL),
    REC_FIELD(station_record, "tx_retries", tx_retries, Kind::U32, 0, 4294967295LL),
    REC_FIELD(station_record, "tx_failed", tx_failed, Kind::U32, 0, 4294967295LL),
    TEXT_FIELD(station_record, "rx_rate", rx_rate, Kind::Rate),
    TEXT_FIELD(station_record, "tx_rate", tx_rate, Kind::Rate),
    REC_FIELD(station_record, "rx_kbytes", rx_kbytes, Kind::U64, 0, 0),
    REC_FIELD(station_record, "tx_kbytes", tx_kbytes, Kind::U64, 0, 0),
    REC_FIELD(station_record, "rx_mc_kbytes", rx_mc_kbytes, Kind::U64, 0, 0),
    REC_FIELD(station_record, "tx_mc_kbytes", tx_mc_kbytes, Kind::U64, 0, 0),
    REC_FIELD(station_record, "rx_mc_packets", rx_mc_packets, Kind::U32, 0, 4294967295LL),
    REC_FIELD(station_record, "tx_mc_packets", tx_mc_packets, Kind::U32, 0, 4294967295LL),
};

// Keys of a [scan] section, with offsets into scan_record. The signal is written in dBm in the
// file and shifted into a byte by ScanSignal. The two WPS names may use all 32 bytes, hence
// RawText and not Text.
const Field kScanFields[] = {
    TEXT_FIELD(scan_record, "bssid", bssid, Kind::Mac),
    TEXT_FIELD(scan_record, "ssid", ssid, Kind::Text),
    {"mode", Kind::Mode, offsetof(scan_record, mode), sizeof(uint32_t), 0, 4294967295LL},
    REC_FIELD(scan_record, "channel", channel, Kind::U8, 0, 255),
    REC_FIELD(scan_record, "signal", signal, Kind::ScanSignal, -256, -1),
    REC_FIELD(scan_record, "quality", quality, Kind::U8, 0, 255),
    REC_FIELD(scan_record, "quality_max", quality_max, Kind::U8, 0, 255),
    TEXT_FIELD(scan_record, "encryption", crypto, Kind::Crypto),
    REC_FIELD(scan_record, "wps_state", wps_state, Kind::U16, 0, 65535),
    TEXT_FIELD(scan_record, "wps_model_name", wps_model_name, Kind::RawText),
    TEXT_FIELD(scan_record, "wps_device_name", wps_device_name, Kind::RawText),
};

#undef INT_FIELD
#undef TEXT_FIELD
#undef REC_FIELD

template <size_t N>
const Field *find_field(const Field (&fields)[N], const Text &key) {
  for (const Field &f : fields)
    if (key == f.key) return &f;
  return nullptr;
}

// Text of the file in a message: long texts are cut, so that a message
// stays one readable line.
Text shown(const Text &text) {
  const size_t kShown = 32;
  return text.size() <= kShown ? text : text.substr(0, kShown) + "...";
}

Text trim(const Text &s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == Text::npos) return "";
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

List<Text> words(const Text &s) {
  List<Text> out;
  size_t i = 0;
  while (true) {
    i = s.find_first_not_of(" \t", i);
    if (i == Text::npos) break;
    size_t e = s.find_first_of(" \t", i);
    out.push_back(s.substr(i, e == Text::npos ? Text::npos : e - i));
    if (e == Text::npos) break;
    i = e;
  }
  return out;
}

// A value in double quotes keeps its blanks and may use \" \\ and \xHH.
bool unquote(const Text &value, Text *out, Text *error) {
  if (value.size() < 2 || value.front() != '"' || value.back() != '"') {
    *out = value;
    return true;
  }
  out->clear();
  for (size_t i = 1; i + 1 < value.size(); i++) {
    char c = value[i];
    if (c != '\\') {
      out->push_back(c);
      continue;
    }
    if (i + 2 >= value.size()) {
      *error = "backslash at the end of a quoted text";
      return false;
    }
    char n = value[++i];
    if (n == '"' || n == '\\') {
      out->push_back(n);
    } else if (n == 'x' && i + 3 < value.size() && hex_digit(value[i + 1]) >= 0 &&
               hex_digit(value[i + 2]) >= 0) {
      out->push_back(static_cast<char>(hex_digit(value[i + 1]) * 16 + hex_digit(value[i + 2])));
      i += 2;
    } else {
      *error = "unknown escape in a quoted text";
      return false;
    }
  }
  return true;
}

// The words of a value of several words. A word may be in double quotes
// (then it keeps its blanks, as a quoted value does); a value that is one
// quoted text as a whole is read as the words it holds.
bool value_words(const Text &value, List<Text> *out, Text *error) {
  out->clear();
  bool quoted = false;  // of the last word
  size_t i = value.find_first_not_of(" \t");
  while (i != Text::npos) {
    size_t end;  // one past the word
    quoted = value[i] == '"';
    if (quoted) {
      end = i + 1;
      while (end < value.size() && value[end] != '"') end += value[end] == '\\' ? 2 : 1;
      if (end >= value.size()) {
        *error = "no closing quote";
        return false;
      }
      end++;
      if (end < value.size() && value[end] != ' ' && value[end] != '\t') {
        *error = "text after a closing quote";
        return false;
      }
      Text word;
      if (!unquote(value.substr(i, end - i), &word, error)) return false;
      out->push_back(word);
    } else {
      end = std::min(value.find_first_of(" \t", i), value.size());
      out->push_back(value.substr(i, end - i));
    }
    i = value.find_first_not_of(" \t", end);
  }
  if (out->size() == 1 && quoted) *out = words(out->front());
  return true;
}

// Decimal, or hexadecimal after "0x" (a leading 0 does not make it octal).
int number_base(const Text &word) {
  size_t digits = !word.empty() && word[0] == '-' ? 1 : 0;
  return word.has_at(digits, 2, "0x") || word.has_at(digits, 2, "0X") ? 16 : 10;
}

bool parse_number(const Text &word, long long min, long long max, long long *out,
                  Text *error) {
  errno = 0;
  char *end = nullptr;
  long long v = std::strtoll(word.c_str(), &end, number_base(word));
  if (word.empty() || *end != '\0' || errno != 0) {
    *error = "not a number: " + shown(word);
    return false;
  }
  if (v < min || v > max) {
    *error = "out of range: " + shown(word);
    return false;
  }
  *out = v;
  return true;
}

bool parse_u64(const Text &word, uint64_t *out, Text *error) {
  errno = 0;
  char *end = nullptr;
  unsigned long long v = std::strtoull(word.c_str(), &end, number_base(word));
  if (word.empty() || word[0] == '-' || *end != '\0' || errno != 0) {
    *error = "not an unsigned 64-bit number: " + shown(word);
    return false;
  }
  *out = v;
  return true;
}

// Parses exactly n numbers in [min, max] from the words of value.
bool parse_numbers(const Text &value, size_t n, long long min, long long max,
                   long long *out, Text *error) {
  List<Text> w;
  if (!value_words(value, &w, error)) return false;
  if (w.size() != n) {
    *error = "expected " + number_text(n) + " numbers";
    return false;
  }
  for (size_t i = 0; i < n; i++)
    if (!parse_number(w[i], min, max, &out[i], error)) return false;
  return true;
}

// "xx:xx:xx:xx:xx:xx" with two hex digits per byte.
bool parse_mac(const Text &value, uint8_t mac[6], Text *error) {
  bool ok = mac_from_text(value.data(), value.size(), mac);
  if (!ok) *error = "not a MAC address: " + shown(value);
  return ok;
}

bool parse_mode(const Text &value, long long max, long long *out, Text *error) {
  for (int i = 0; i < RIZUVU_OPMODE_COUNT; i++) {
    if (strcasecmp(value.c_str(), RIZUVU_OPMODE_NAMES[i]) == 0) {
      *out = i;
      return true;
    }
  }
  return parse_number(value, 0, max, out, error);
}

bool parse_rate(const Text &value, rate_record *rate, Text *error) {
  List<Text> w;
  if (!value_words(value, &w, error)) return false;
  if (w.empty() || w.size() > 5) {
    *error = "expected: kbit [ht|vht|none|FLAGS [MCS [WIDTH [NSS]]]]";
    return false;
  }
  long long v[5] = {0, 0, 0, 0, 0};
  if (!parse_number(w[0], 0, 4294967295LL, &v[0], error)) return false;
  if (w.size() > 1) {
    if (w[1] == "ht") v[1] = RIZUVU_RATE_HT;
    else if (w[1] == "vht") v[1] = RIZUVU_RATE_VHT;
    else if (w[1] == "none") v[1] = 0;
    else if (!parse_number(w[1], 0, 255, &v[1], error)) return false;
  }
  const long long lo[5] = {0, 0, -128, 0, 0};
  const long long hi[5] = {0, 0, 127, 255, 255};
  for (size_t i = 2; i < w.size(); i++)
    if (!parse_number(w[i], lo[i], hi[i], &v[i], error)) return false;
  rate->rate = static_cast<uint32_t>(v[0]);
  rate->flags = static_cast<uint8_t>(v[1]);
  rate->mcs = static_cast<int8_t>(v[2]);
  rate->mhz = static_cast<uint8_t>(v[3]);
  rate->nss = static_cast<uint8_t>(v[4]);
  return true;
}

// Narrows without a check, so v must already be in the range of the kind. memcpy writes the bytes
// without relying on the alignment or type of the target; other kinds, Int among them, are stored
// as an int.
void store_integer(void *at, Kind kind, long long v) {
  switch (kind) {
    case Kind::U8: { uint8_t x = static_cast<uint8_t>(v); std::memcpy(at, &x, 1); break; }
    case Kind::I8: { int8_t x = static_cast<int8_t>(v); std::memcpy(at, &x, 1); break; }
    case Kind::U16: { uint16_t x = static_cast<uint16_t>(v); std::memcpy(at, &x, 2); break; }
    case Kind::U32: { uint32_t x = static_cast<uint32_t>(v); std::memcpy(at, &x, 4); break; }
    default: { int x = static_cast<int>(v); std::memcpy(at, &x, sizeof x); break; }
  }
}

// Sets one field of the record at base from the text of its value.
bool set_field(const Field &f, void *base, const Text &raw, Text *error) {
  unsigned char *at = static_cast<unsigned char *>(base) + f.offset;
  // Values of several words are split by value_words, quotes and all.
  bool several_words = f.kind == Kind::Crypto || f.kind == Kind::HardwareId || f.kind == Kind::Rate;
  Text value = raw;
  if (!several_words && !unquote(raw, &value, error)) return false;
  long long n = 0;
  switch (f.kind) {
    case Kind::Int: case Kind::U8: case Kind::I8: case Kind::U16: case Kind::U32:
      if (!parse_number(value, f.min, f.max, &n, error)) return false;
      store_integer(at, f.kind, n);
      return true;
    case Kind::U64: {
      uint64_t x;
      if (!parse_u64(value, &x, error)) return false;
      std::memcpy(at, &x, sizeof x);
      return true;
    }
    case Kind::Mode:
      if (!parse_mode(value, f.max, &n, error)) return false;
      store_integer(at, Kind::U32, n);  // int and uint32_t fields alike
      return true;
    case Kind::ScanSignal:
      if (!parse_number(value, f.min, f.max, &n, error)) return false;
      *at = static_cast<uint8_t>(n + 256);
      return true;
    case Kind::Mac:
      return parse_mac(value, at, error);
    case Kind::MacText: {
      uint8_t mac[6];
      if (!parse_mac(value, mac, error)) return false;
      std::snprintf(reinterpret_cast<char *>(at), f.size, "%02X:%02X:%02X:%02X:%02X:%02X", mac[0],
                    mac[1], mac[2], mac[3], mac[4], mac[5]);
      return true;
    }
    case Kind::Text: case Kind::RawText: {
      size_t limit = f.kind == Kind::Text ? f.size - 1 : f.size;
      if (value.size() > limit) {
        *error = "longer than " + number_text(limit) + " bytes";
        return false;
      }
      std::memset(at, 0, f.size);
      std::memcpy(at, value.data(), value.size());
      return true;
    }
    case Kind::Crypto: {
      long long v[6];
      if (!parse_numbers(value, 6, 0, 255, v, error)) return false;
      for (int i = 0; i < 6; i++) at[i] = static_cast<uint8_t>(v[i]);
      return true;
    }
    case Kind::HardwareId: {
      long long v[4];
      if (!parse_numbers(value, 4, 0, 65535, v, error)) return false;
      hardware_id_record id = {static_cast<uint16_t>(v[0]), static_cast<uint16_t>(v[1]),
                               static_cast<uint16_t>(v[2]), static_cast<uint16_t>(v[3])};
      std::memcpy(at, &id, sizeof id);
      return true;
    }
    case Kind::Rate: {
      rate_record r{};
      if (!parse_rate(value, &r, error)) return false;
      std::memcpy(at, &r, sizeof r);
      return true;
    }
  }
  return false;
}

// Adds the operations named in value to *set.
bool parse_ops(const Text &value, uint32_t *set, Text *error) {
  List<Text> list;
  if (!value_words(value, &list, error)) return false;
  for (const Text &w : list) {
    int i = 0;
    while (i < SIM_OP_COUNT && w != SIM_OP_NAMES[i]) i++;
    if (i == SIM_OP_COUNT) {
      *error = "unknown operation: " + shown(w);
      return false;
    }
    *set |= 1u << i;
  }
  return true;
}

bool parse_txpowers(const Text &value, SimInterface *iface, Text *error) {
  List<Text> list;
  if (!value_words(value, &list, error)) return false;
  for (const Text &w : list) {
    long long dbm;
    if (!parse_number(w, 0, 255, &dbm, error)) return false;
    txpower_record r{};
    r.dbm = static_cast<uint8_t>(dbm);
    int mw = rizuvu_dbm2mw(static_cast<int>(dbm));
    r.mw = static_cast<uint16_t>(mw > 65535 ? 65535 : mw);
    iface->txpowers.push_back(r);
  }
  return true;
}

// "CHANNEL MHZ [restricted|FLAG]": the flag byte is 1 for "restricted",
// else any number 0 to 255 (every one but 0 marks the channel restricted).
bool parse_frequency(const Text &value, SimInterface *iface, Text *error) {
  List<Text> w;
  if (!value_words(value, &w, error)) return false;
  if (w.size() < 2 || w.size() > 3) {
    *error = "expected: CHANNEL MHZ [restricted|FLAG]";
    return false;
  }
  long long channel, mhz, restricted = 0;
  if (!parse_number(w[0], 0, 255, &channel, error)) return false;
  if (!parse_number(w[1], 0, 4294967295LL, &mhz, error)) return false;
  if (w.size() == 3 && w[2] == "restricted") restricted = 1;
  else if (w.size() == 3 && !parse_number(w[2], 0, 255, &restricted, error)) return false;
  frequency_record r{};
  r.channel = static_cast<uint8_t>(channel);
  r.mhz = static_cast<uint32_t>(mhz);
  r.restricted = static_cast<uint8_t>(restricted);
  iface->frequencies.push_back(r);
  return true;
}

// "ISO[:TEXT] ...": two letters of the ISO code, optionally the driver's
// own code text (up to 3 bytes, the ISO letters when left out).
bool parse_countries(const Text &value, SimInterface *iface, Text *error) {
  List<Text> list;
  if (!value_words(value, &list, error)) return false;
  for (const Text &w : list) {
    size_t colon = w.find(':');
    Text iso = w.substr(0, colon);
    Text text = colon == Text::npos ? iso : w.substr(colon + 1);
    if (iso.size() != 2 || text.size() > 3) {
      *error = "expected ISO[:TEXT] with a two-letter ISO code: " + shown(w);
      return false;
    }
    country_record r{};
    r.iso3166 = static_cast<uint16_t>((static_cast<unsigned char>(iso[0]) << 8) |
                                      static_cast<unsigned char>(iso[1]));
    std::memcpy(r.ccode, text.data(), text.size());
    iface->countries.push_back(r);
  }
  return true;
}

enum class Section { None, Interface, Station, Scan, Backend };

bool out_of_memory(Text *error) {
  *error = "out of memory";
  return false;
}

SimInterface *find_interface(SimWorld *world, const Text &name) {
  for (SimInterface &i : world->interfaces)
    if (i.name == name) return &i;
  return nullptr;
}

// State of the reader between lines.
struct Reader {
  SimWorld *world;
  Section section = Section::None;
  SimInterface *iface = nullptr;  // of the current section
};

bool start_section(Reader *r, const Text &header, Text *error) {
  List<Text> w = words(header);
  if (w.size() == 1 && w[0] == "backend") {
    r->section = Section::Backend;
    r->iface = nullptr;
    return true;
  }
  if (w.size() != 2) {
    *error = "expected [interface NAME], [station NAME], [scan NAME] or [backend]";
    return false;
  }
  const Text &name = w[1];
  if (w[0] == "interface") {
    if (name.size() >= 16) {  // IFNAMSIZ
      *error = "interface name too long: " + shown(name);
      return false;
    }
    r->iface = find_interface(r->world, name);
    if (r->iface == nullptr) {
      if (!r->world->interfaces.emplace_back()) return out_of_memory(error);
      r->iface = &r->world->interfaces.back();
      r->iface->name = name;
    }
    r->section = Section::Interface;
    return true;
  }
  if (w[0] != "station" && w[0] != "scan") {
    *error = "unknown section: " + shown(w[0]);
    return false;
  }
  r->iface = find_interface(r->world, name);
  if (r->iface == nullptr) {
    *error = "no [interface " + shown(name) + "] before this section";
    return false;
  }
  if (w[0] == "station") {
    r->section = Section::Station;
    if (!r->iface->stations.emplace_back()) return out_of_memory(error);
  } else {
    r->section = Section::Scan;
    if (!r->iface->cells.emplace_back()) return out_of_memory(error);
  }
  return true;
}

bool interface_line(Reader *r, const Text &key, const Text &value,
                    Text *error) {
  SimInterface *iface = r->iface;
  if (key == "fail") return parse_ops(value, &iface->failing, error);
  if (key == "txpowerlist") return parse_txpowers(value, iface, error);
  if (key == "frequency_entry") return parse_frequency(value, iface, error);
  if (key == "countries") return parse_countries(value, iface, error);
  const Field *f = find_field(kInterfaceFields, key);
  if (f == nullptr) {
    *error = "unknown key in [interface]: " + shown(key);
    return false;
  }
  return set_field(*f, &iface->values, value, error);
}

bool backend_line(Reader *r, const Text &key, const Text &value,
                  Text *error) {
  if (key == "fail") return parse_ops(value, &r->world->failing, error);
  if (key == "unsupported") return parse_ops(value, &r->world->unsupported, error);
  if (key == "phy") {
    List<Text> w;
    if (!value_words(value, &w, error)) return false;
    if (w.size() != 2) {
      *error = "expected: phy = SECTION PHYNAME";
      return false;
    }
    r->world->phys.push_back(SimPhy{w[0], w[1]});
    return true;
  }
  *error = "unknown key in [backend]: " + shown(key);
  return false;
}

bool record_line(Reader *r, const Text &key, const Text &value,
                 Text *error) {
  const Field *f;
  void *base;
  if (r->section == Section::Station) {
    f = find_field(kStationFields, key);
    base = &r->iface->stations.back();
  } else {
    f = find_field(kScanFields, key);
    base = &r->iface->cells.back();
  }
  if (f == nullptr) {
    *error = Text("unknown key in [") +
             (r->section == Section::Station ? "station" : "scan") + "]: " + shown(key);
    return false;
  }
  return set_field(*f, base, value, error);
}

bool parse_line(Reader *r, const Text &raw, Text *error) {
  Text line = trim(raw);
  if (line.empty() || line[0] == '#') return true;
  if (line[0] == '[') {
    if (line.back() != ']') {
      *error = "section header without ]";
      return false;
    }
    return start_section(r, line.substr(1, line.size() - 2), error);
  }
  size_t eq = line.find('=');
  if (eq == Text::npos) {
    *error = "expected key = value";
    return false;
  }
  Text key = trim(line.substr(0, eq));
  Text value = trim(line.substr(eq + 1));
  switch (r->section) {
    case Section::None:
      *error = "key before the first section";
      return false;
    case Section::Interface:
      return interface_line(r, key, value, error);
    case Section::Backend:
      return backend_line(r, key, value, error);
    default:
      return record_line(r, key, value, error);
  }
}

}  // namespace

int sim_parse(const Text &text, SimWorld *world, Text *error) {
  // Memory that runs out leaves a text short or a record out: the file is
  // then refused as a whole rather than read wrong.
  const unsigned long failures = plain_failures();
  *world = SimWorld{};
  if (text.failed()) {
    *error = "out of memory";
    return -1;
  }
  Reader reader{world};
  size_t pos = 0;
  int number = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    Text line = text.substr(pos, nl == Text::npos ? Text::npos : nl - pos);
    pos = nl == Text::npos ? text.size() : nl + 1;
    number++;
    Text message;
    bool ok = line.size() <= SIM_LINE_LIMIT;
    if (!ok)
      message = "longer than " + number_text(SIM_LINE_LIMIT) + " bytes";
    else
      ok = parse_line(&reader, line, &message);
    if (plain_failures() != failures) {
      *error = "out of memory";
      *world = SimWorld{};
      return -1;
    }
    if (!ok) {
      *error = "line " + number_text(number) + ": " + message;
      *world = SimWorld{};
      return -1;
    }
  }
  return 0;
}
