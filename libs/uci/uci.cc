/*
 * Loads named configuration files into an in-memory tree of packages, sections and options, and
 * frees that tree again. uci_load checks the name, reads the file into a buffer, passes it to
 * uci_parse_text and links the package into the context only once parsing has succeeded. The nodes
 * hang in circular lists, and the free functions work from the owner down. Freeing a context also
 * frees the packages still linked to it, so pointers into them end there.
 */
#include "uci.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "internal.h"

namespace {

const char kDefaultConfDir[] = "/etc/config";
// Larger files are refused: a router's configuration is a few kilobytes.
const size_t kMaxFileSize = 1 << 20;

// The name becomes the last part of a path, so '/' and '.' are refused and it cannot lead out of
// the configuration directory.
bool valid_package_name(const char *name) {
  if (name == nullptr || *name == '\0') return false;
  for (const char *p = name; *p; ++p) {
    char c = *p;
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
          c == '_' || c == '-'))
      return false;
  }
  return true;
}

// Does not unlink the package: the caller takes it off the context's list first, or never linked
// it. The loop ends because uci_free_section unlinks the section it frees, which moves
// sections.next on. Null name and path are fine, but the sections list must be initialised.
void free_package(uci_package *pkg) {
  while (pkg->sections.next != &pkg->sections)
    uci_free_section(uci_to_section(uci_list_element(pkg->sections.next)));
  free(pkg->e.name);
  free(pkg->path);
  free(pkg);
}

// Reads the whole file; returns UCI_OK and a malloc'ed buffer, or an error.
int read_file(uci_context *ctx, const char *path, char **data, size_t *len) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return uci_set_error(ctx, UCI_ERR_IO, 0, strerror(errno));
  struct stat st;
  // open() also succeeds on a directory with O_RDONLY, so the type is checked on the descriptor
  // before reading.
  if (fstat(fd, &st) < 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return uci_set_error(ctx, UCI_ERR_IO, 0, "not a regular file");
  }
  size_t cap = 4096, used = 0;
  char *buf = static_cast<char *>(malloc(cap));
  if (buf == nullptr) {
    close(fd);
    return uci_set_error(ctx, UCI_ERR_MEM, 0, "out of memory");
  }
  for (;;) {
    // The buffer doubles from 4096 up to 1048576 bytes. The size check comes before the next read,
    // so a file that fills all 1048576 bytes is refused without looking for its end.
    if (used == cap) {
      if (cap >= kMaxFileSize) {
        free(buf);
        close(fd);
        return uci_set_error(ctx, UCI_ERR_IO, 0, "file too large");
      }
      char *grown = static_cast<char *>(realloc(buf, cap * 2));
      if (grown == nullptr) {
        free(buf);
        close(fd);
        return uci_set_error(ctx, UCI_ERR_MEM, 0, "out of memory");
      }
      buf = grown;
      cap *= 2;
    }
    ssize_t n = read(fd, buf + used, cap - used);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // free() and close() may change errno, so it is kept for the message.
      int saved = errno;
      free(buf);
      close(fd);
      return uci_set_error(ctx, UCI_ERR_IO, 0, strerror(saved));
    }
    if (n == 0) break;
    used += static_cast<size_t>(n);
  }
  // The buffer gets no terminating NUL; the parser relies on the length alone. An empty file gives
  // length 0 and a buffer that still has to be freed.
  close(fd);
  *data = buf;
  *len = used;
  return UCI_OK;
}

}  // namespace

void uci_list_init(uci_list *l) { l->next = l->prev = l; }

// In an empty list head->prev is the head itself, so the third assignment also sets head->next. It
// must run before head->prev is overwritten, as it needs the old last item.
void uci_list_append(uci_list *head, uci_list *item) {
  item->prev = head->prev;
  item->next = head;
  head->prev->next = item;
  head->prev = item;
}

void uci_list_remove(uci_list *item) {
  item->prev->next = item->next;
  item->next->prev = item->prev;
  // Leaves the item linked to itself, so removing it a second time changes nothing else.
  uci_list_init(item);
}

void uci_free_option(uci_option *o) {
  uci_list_remove(&o->e.list);
  while (o->items.next != &o->items) {
    uci_element *item = uci_list_element(o->items.next);
    uci_list_remove(&item->list);
    free(item->name);
    free(item);
  }
  free(o->string);
  free(o->e.name);
  free(o);
}

void uci_free_section(uci_section *s) {
  uci_list_remove(&s->e.list);
  while (s->options.next != &s->options)
    uci_free_option(uci_to_option(uci_list_element(s->options.next)));
  free(s->type);
  free(s->e.name);
  free(s);
}

// Returns the code so that callers can record and return in one statement. Text beyond 127
// characters is cut, and null text is stored as "".
int uci_set_error(uci_context *ctx, int code, int line, const char *text) {
  ctx->err = code;
  ctx->err_line = line;
  snprintf(ctx->err_text, sizeof ctx->err_text, "%s", text ? text : "");
  return code;
}

uci_context *uci_alloc_context() {
  uci_context *ctx = static_cast<uci_context *>(calloc(1, sizeof(uci_context)));
  if (ctx == nullptr) return nullptr;
  const char *dir = getenv("UCI_CONFDIR");
  // An empty variable counts as unset. The copy keeps the directory fixed for this context even if
  // the environment changes later.
  ctx->confdir = strdup(dir && *dir ? dir : kDefaultConfDir);
  if (ctx->confdir == nullptr) {
    free(ctx);
    return nullptr;
  }
  uci_list_init(&ctx->packages);
  return ctx;
}

void uci_free_context(uci_context *ctx) {
  if (ctx == nullptr) return;
  while (ctx->packages.next != &ctx->packages) {
    uci_package *pkg = reinterpret_cast<uci_package *>(uci_list_element(ctx->packages.next));
    uci_list_remove(&pkg->e.list);
    free_package(pkg);
  }
  free(ctx->confdir);
  free(ctx);
}

int uci_load(uci_context *ctx, const char *name, uci_package **package) {
  if (ctx == nullptr) return UCI_ERR_INVAL;
  if (!valid_package_name(name) || package == nullptr)
    return uci_set_error(ctx, UCI_ERR_INVAL, 0, "invalid package name");
  uci_element *e;
  uci_foreach_element(&ctx->packages, e) {
    if (strcmp(e->name, name) == 0)
      return uci_set_error(ctx, UCI_ERR_DUPLICATE, 0, "package already loaded");
  }

  uci_package *pkg = static_cast<uci_package *>(calloc(1, sizeof(uci_package)));
  if (pkg == nullptr) return uci_set_error(ctx, UCI_ERR_MEM, 0, "out of memory");
  uci_list_init(&pkg->e.list);
  uci_list_init(&pkg->sections);
  pkg->e.type = UCI_TYPE_PACKAGE;
  pkg->e.name = strdup(name);
  // Directory, slash, name and NUL: "/etc/config" and "misc" need 11 + 1 + 4 + 1 = 17 bytes.
  size_t pathlen = strlen(ctx->confdir) + 1 + strlen(name) + 1;
  pkg->path = static_cast<char *>(malloc(pathlen));
  if (pkg->e.name == nullptr || pkg->path == nullptr) {
    free_package(pkg);
    return uci_set_error(ctx, UCI_ERR_MEM, 0, "out of memory");
  }
  snprintf(pkg->path, pathlen, "%s/%s", ctx->confdir, name);

  char *data = nullptr;
  size_t len = 0;
  int rc = read_file(ctx, pkg->path, &data, &len);
  if (rc == UCI_OK) {
    rc = uci_parse_text(ctx, pkg, data, len);
    free(data);
  }
  // After a parse error the package may already hold sections; they are freed with it, and the
  // same name can be loaded again.
  if (rc != UCI_OK) {
    free_package(pkg);
    return rc;
  }
  uci_list_append(&ctx->packages, &pkg->e.list);
  uci_set_error(ctx, UCI_OK, 0, nullptr);
  *package = pkg;
  return UCI_OK;
}

int uci_unload(uci_context *ctx, uci_package *package) {
  if (ctx == nullptr || package == nullptr) return UCI_ERR_INVAL;
  uci_list_remove(&package->e.list);
  free_package(package);
  return UCI_OK;
}

// The first match in file order wins, so of two sections with the same name only the first is
// found. Null arguments return a code without recording it, and a hit leaves the context's last
// error as it was.
int uci_lookup_next(uci_context *ctx, uci_element **element, uci_list *list, const char *name) {
  if (ctx == nullptr || element == nullptr || list == nullptr || name == nullptr)
    return UCI_ERR_INVAL;
  uci_element *e;
  uci_foreach_element(list, e) {
    if (strcmp(e->name, name) == 0) {
      *element = e;
      return UCI_OK;
    }
  }
  return uci_set_error(ctx, UCI_ERR_NOTFOUND, 0, "not found");
}
