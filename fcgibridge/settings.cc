#include "settings.h"

#include <stdlib.h>
#include <string.h>

#include "messages.h"
#include "uci.h"

gint32 connection_limit = 16;
gint32 spawn_workers = 0;
gboolean show_version = FALSE;
gint32 maxluciproc = 0;
gint32 minlucimem = 0;

namespace {

// Reads the plain option `name` of the first section of type "misc" named
// "fcgi" into *value; anything else leaves *value alone.
void read_fcgi_option(uci_context *ctx, uci_package *pkg, const char *name, gint32 *value) {
  uci_element *e;
  uci_foreach_element(&pkg->sections, e) {
    uci_section *s = uci_to_section(e);
    if (strcmp(s->type, "misc") != 0 || strcmp(e->name, "fcgi") != 0) continue;
    uci_element *oe = nullptr;
    if (uci_lookup_next(ctx, &oe, &s->options, name) == UCI_OK) {
      uci_option *o = uci_to_option(oe);
      if (o->type == UCI_TYPE_STRING) {
        char buf[30] = {0};
        // A longer value is cut to 29 characters before conversion, as intended.
        strncpy(buf, o->string, sizeof buf - 1);
        if (buf[0] != '\0') *value = atoi(buf);
      }
    }
    return;
  }
}

}  // namespace

void settings_load_uci() {
  uci_context *ctx = uci_alloc_context();
  if (ctx == nullptr) {
    g_printerr(kUciNoContext);
    return;
  }
  uci_package *pkg = nullptr;
  if (uci_load(ctx, "misc", &pkg) != UCI_OK) {
    uci_free_context(ctx);
    g_printerr(kUciNoMisc);
    return;
  }
  read_fcgi_option(ctx, pkg, "maxluciproc", &maxluciproc);
  read_fcgi_option(ctx, pkg, "minlucimem", &minlucimem);
  uci_unload(ctx, pkg);
  uci_free_context(ctx);
}
