#include "log_limit.h"

#include <pthread.h>
#include <stdarg.h>
#include <string.h>
#include <syslog.h>

namespace {

log_limit_slot *find_slot(log_limit *l, const char *kind, bool to_syslog) {
  for (log_limit_slot &s : l->slots) {
    if (s.kind == kind) return &s;
    if (s.kind == nullptr) {
      s.kind = kind;
      s.to_syslog = to_syslog;
      s.printed_us = 0;
      s.repeats = 0;
      s.last = nullptr;
      return &s;
    }
  }
  return nullptr;
}

// The held back text with its count, in place of its final newline.
char *count_line(const char *text, guint repeats) {
  gsize len = strlen(text);
  if (len > 0 && text[len - 1] == '\n') --len;
  return g_strdup_printf("%.*s (%u %s)\n", static_cast<int>(len), text, repeats, repeats == 1 ? "time" : "times");
}

// The slot's line of counts; the slot starts a new second.
char *take_count(log_limit_slot *s, gint64 now_us) {
  char *line = count_line(s->last, s->repeats);
  g_free(s->last);
  s->last = nullptr;
  s->repeats = 0;
  s->printed_us = now_us;
  return line;
}

}  // namespace

char *log_limit_take(log_limit *l, const char *kind, bool to_syslog, const char *text, gint64 now_us) {
  log_limit_slot *s = find_slot(l, kind, to_syslog);
  if (s == nullptr) return g_strdup(text);
  bool due = s->printed_us == 0 || now_us - s->printed_us >= LOG_LIMIT_INTERVAL_US;
  if (!due) {
    ++s->repeats;
    g_free(s->last);
    s->last = g_strdup(text);
    return nullptr;
  }
  if (s->repeats == 0) {
    s->printed_us = now_us;
    return g_strdup(text);
  }
  // Counts whose line was not printed in time: this one joins them.
  ++s->repeats;
  g_free(s->last);
  s->last = g_strdup(text);
  return take_count(s, now_us);
}

bool log_limit_due(log_limit *l, gint64 now_us, bool all, GArray *out) {
  bool held = false;
  for (log_limit_slot &s : l->slots) {
    if (s.kind == nullptr || s.repeats == 0) continue;
    if (all || now_us - s.printed_us >= LOG_LIMIT_INTERVAL_US) {
      log_limit_line line = {s.to_syslog, take_count(&s, now_us)};
      g_array_append_val(out, line);
    } else {
      held = true;
    }
  }
  return held;
}

void log_limit_reset(log_limit *l) {
  for (log_limit_slot &s : l->slots) {
    g_free(s.last);
    s = log_limit_slot{};
  }
}

namespace {

// The process-wide limiter. `lock` guards `limit` and `loop`; the
// watchers belong to the loop thread, except that any thread may send
// `wakeup`.
struct process_limiter {
  pthread_mutex_t lock;
  log_limit limit;
  struct ev_loop *loop;  // nullptr: not started, or stopped; nothing is held back
  ev_async wakeup;       // a count began: the loop arms `tick`
  ev_timer tick;         // once a second while counts are held
};

process_limiter g_limiter = {PTHREAD_MUTEX_INITIALIZER, {}, nullptr, {}, {}};

void emit(bool to_syslog, const char *line) {
  if (to_syslog)
    syslog(LOG_WARNING, "%s", line);
  else
    g_printerr("%s", line);
}

void emit_all(GArray *lines) {
  for (guint i = 0; i < lines->len; ++i) {
    log_limit_line &line = g_array_index(lines, log_limit_line, i);
    emit(line.to_syslog, line.text);
    g_free(line.text);
  }
}

// Formats and passes one message through the limiter.
void limited(bool to_syslog, const char *format, va_list args) {
  char *text = g_strdup_vprintf(format, args);
  char *line = nullptr;
  bool wake = false;
  pthread_mutex_lock(&g_limiter.lock);
  if (g_limiter.loop == nullptr) {
    line = text;
    text = nullptr;
  } else {
    line = log_limit_take(&g_limiter.limit, format, to_syslog, text, g_get_monotonic_time());
    // The first held back since its kind's last line: the tick must run.
    if (line == nullptr) {
      for (const log_limit_slot &s : g_limiter.limit.slots)
        if (s.kind == format) wake = s.repeats == 1;
      if (wake) ev_async_send(g_limiter.loop, &g_limiter.wakeup);
    }
  }
  pthread_mutex_unlock(&g_limiter.lock);
  if (line != nullptr) emit(to_syslog, line);
  g_free(line);
  g_free(text);
}

// Prints what has fallen due; true while counts remain held.
bool print_due(bool all) {
  GArray *lines = g_array_new(FALSE, FALSE, sizeof(log_limit_line));
  pthread_mutex_lock(&g_limiter.lock);
  bool held = log_limit_due(&g_limiter.limit, g_get_monotonic_time(), all, lines);
  pthread_mutex_unlock(&g_limiter.lock);
  emit_all(lines);
  g_array_free(lines, TRUE);
  return held;
}

void tick_cb(struct ev_loop *loop, ev_timer *w, int) {
  if (print_due(false)) return;
  ev_ref(loop);
  ev_timer_stop(loop, w);
}

void wakeup_cb(struct ev_loop *loop, ev_async *, int) {
  if (ev_is_active(&g_limiter.tick)) return;
  // Out of the loop's reference count: held counts keep no loop alive;
  // log_limit_stop prints them.
  ev_timer_again(loop, &g_limiter.tick);
  ev_unref(loop);
}

}  // namespace

void limited_printerr(const char *format, ...) {
  va_list args;
  va_start(args, format);
  limited(false, format, args);
  va_end(args);
}

void limited_syslog(const char *format, ...) {
  va_list args;
  va_start(args, format);
  limited(true, format, args);
  va_end(args);
}

void log_limit_start(struct ev_loop *loop) {
  ev_async_init(&g_limiter.wakeup, wakeup_cb);
  ev_async_start(loop, &g_limiter.wakeup);
  ev_unref(loop);
  ev_init(&g_limiter.tick, tick_cb);
  g_limiter.tick.repeat = static_cast<ev_tstamp>(LOG_LIMIT_INTERVAL_US) / G_USEC_PER_SEC;
  pthread_mutex_lock(&g_limiter.lock);
  g_limiter.loop = loop;
  pthread_mutex_unlock(&g_limiter.lock);
}

void log_limit_stop() {
  pthread_mutex_lock(&g_limiter.lock);
  struct ev_loop *loop = g_limiter.loop;
  g_limiter.loop = nullptr;
  pthread_mutex_unlock(&g_limiter.lock);
  if (loop == nullptr) return;
  print_due(true);
  if (ev_is_active(&g_limiter.tick)) {
    ev_ref(loop);
    ev_timer_stop(loop, &g_limiter.tick);
  }
  ev_ref(loop);
  ev_async_stop(loop, &g_limiter.wakeup);
  pthread_mutex_lock(&g_limiter.lock);
  log_limit_reset(&g_limiter.limit);
  pthread_mutex_unlock(&g_limiter.lock);
}
