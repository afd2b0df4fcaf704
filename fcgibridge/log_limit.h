// Messages that can come in floods (one per request or per accepted
// connection while descriptors, threads or memory are short) go out through
// here. The first of a kind is printed at once; the same kind within a
// second of its last line is held back and counted, and at most once a
// second the last one held back is printed with the count ("... (1873
// times)"), so that a shortage costs a line a second, not one per request.
// The counts still held when the bridge stops are printed then.
#pragma once

#include <ev.h>
#include <glib.h>

// One kind of message: its format text (compared by address).
struct log_limit_slot {
  const char *kind;    // nullptr: slot free
  bool to_syslog;      // printed to the system log instead of standard error
  gint64 printed_us;   // monotonic time of the kind's last line
  guint repeats;       // held back since that line
  char *last;          // the last one held back (g_malloc'ed), or nullptr
};

constexpr guint LOG_LIMIT_SLOTS = 16;
constexpr gint64 LOG_LIMIT_INTERVAL_US = G_USEC_PER_SEC;

struct log_limit {
  log_limit_slot slots[LOG_LIMIT_SLOTS];
};

// The decisions, without printing or locking. Returns the line to print
// now for `text` of `kind` (g_free it), or nullptr when it is held back.
// Kinds beyond LOG_LIMIT_SLOTS are never held back.
char *log_limit_take(log_limit *l, const char *kind, bool to_syslog, const char *text, gint64 now_us);
// A line of counts that has fallen due.
struct log_limit_line {
  bool to_syslog;
  char *text;  // g_malloc'ed
};
// Appends to `out` (of log_limit_line) the lines due at now_us, or with
// `all` every count still held. Returns true while counts remain held.
bool log_limit_due(log_limit *l, gint64 now_us, bool all, GArray *out);
// Frees what the slots hold and empties them.
void log_limit_reset(log_limit *l);

// The process-wide limiter, safe on any thread. printf-style; the format
// is the kind.
void limited_printerr(const char *format, ...) G_GNUC_PRINTF(1, 2);
void limited_syslog(const char *format, ...) G_GNUC_PRINTF(1, 2);  // at LOG_WARNING
// Prints the counts as they fall due, from the loop; until then, and after
// log_limit_stop, nothing is held back.
void log_limit_start(struct ev_loop *loop);
// Prints every count still held and stops the timer (loop thread, once the
// spawn workers are gone).
void log_limit_stop();
