// The UCI reader: the input is the package file "misc", loaded and then
// walked and searched the way scriptgate reads its settings.
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "uci.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzScratch scratch;
  static bool ready = [] { return setenv("UCI_CONFDIR", fuzz_dir().c_str(), 1) == 0; }();
  if (!ready)
    abort();
  fuzz_write_file("misc", std::string(reinterpret_cast<const char *>(data), size));

  uci_context *ctx = uci_alloc_context();
  if (!ctx)
    abort();
  uci_package *pkg = nullptr;
  if (uci_load(ctx, "misc", &pkg) == UCI_OK) {
    size_t names = 0;
    uci_element *s;
    uci_foreach_element(&pkg->sections, s) {
      uci_section *section = uci_to_section(s);
      names += strlen(s->name) + strlen(section->type);
      uci_element *o;
      uci_foreach_element(&section->options, o) {
        uci_option *option = uci_to_option(o);
        names += strlen(o->name);
        if (option->type == UCI_TYPE_STRING) {
          names += strlen(option->string);
        } else {
          uci_element *item;
          uci_foreach_element(&option->items, item) names += strlen(item->name);
        }
        uci_element *found = nullptr;
        if (uci_lookup_next(ctx, &found, &section->options, o->name) != UCI_OK)
          abort();  // every option is found by its own name
      }
    }
    uci_element *fcgi = nullptr;
    if (uci_lookup_next(ctx, &fcgi, &pkg->sections, "fcgi") == UCI_OK) {
      uci_element *value = nullptr;
      uci_lookup_next(ctx, &value, &uci_to_section(fcgi)->options, "maxluciproc");
    }
    // A second load of the same package is refused while the first is held.
    uci_package *again = nullptr;
    if (uci_load(ctx, "misc", &again) == UCI_OK)
      abort();
    uci_unload(ctx, pkg);
    (void)names;
  }
  uci_free_context(ctx);
  return 0;
}
