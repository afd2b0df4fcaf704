// scriptgate's fixed messages, in one table, each with where it is printed:
// standard error, the system log, the refused request's STDERR, and the
// summary and version lines. Logs are searched for these texts, so each
// stays as it is, byte for byte, tag ("scriptgate:742", "fastcgi:160")
// included. The answers to the web server stay with their code (child.cc),
// the option descriptions with the option table (app.cc). The texts are
// constants in this header rather than definitions in a source file so
// that the compiler checks every printf-style use against its text.
#pragma once

// The entry (app.cc, settings.cc).

// --help page and --version.
inline constexpr char kSummary[] = "scriptgate v0.2.2 - FastCGI application to run normal cgi applications";
// --version, after the summary: the build's date and time.
inline constexpr char kVersionFormat[] = "%s\nBuild-Date: %s %s\n";
// Standard error, when the command line is refused; exit status 255.
inline constexpr char kOptionParsingFailed[] = "Option parsing failed: %s\n";
// Reasons for that message of the two options the parser lets through.
inline constexpr char kMaxConnectionsTooLow[] = "--max-connections must be at least 1";
inline constexpr char kSpawnWorkersNegative[] = "--spawn-workers must not be negative";
// Standard error, UCI unusable at start-up; both guards stay off.
inline constexpr char kUciNoContext[] = "failed to uci alloc context!\n";
inline constexpr char kUciNoMisc[] = "failed to load /etc/config/misc\n";
// Standard error, first shutdown signal: accepting stops.
inline constexpr char kGotSignal[] = "scriptgate:742: Got signal, shutdown\n";
// Standard error, signal after the listener closed: the loop ends at once.
inline constexpr char kGotSecondSignal[] = "scriptgate:745: Got second signal, force shutdown\n";

// The record layer (connection.cc, reader.cc, queue.cc).

// Standard error, accept failed with EMFILE; with the new connection limit.
inline constexpr char kAcceptEmfile[] = "fastcgi:714: dropped connection limit to %u as we got EMFILE\n";
// Standard error, accept failed otherwise; the listener closes.
inline constexpr char kAcceptFailed[] = "fastcgi:718: accept failed on fd=%d with error: %s\nshutting down\n";
// Standard error, a connection's read failed (other than by the peer closing).
inline constexpr char kConnReadFailed[] = "fastcgi:595: read from fd=%d failed, %s\n";
// Standard error, a queue's write failed (other than by the peer going away).
inline constexpr char kQueueWriteFailed[] = "fastcgi:160: write to fd=%d failed, %s\n";
// GLib error (the process stops), a queue link of no known kind.
inline constexpr char kInvalidLinkKind[] = "invalid fastcgi_queue_link type\n";

// The CGI side (child.cc, program_spawn.cc).

// Standard error, a pipe for the program's stdin, stdout or stderr failed.
inline constexpr char kStdinPipeFailed[] = "scriptgate:513: couldn't create pipe: %s\n";
inline constexpr char kStdoutPipeFailed[] = "scriptgate:518: couldn't create pipe: %s\n";
inline constexpr char kStderrPipeFailed[] = "scriptgate:523: couldn't create pipe: %s\n";
// Standard error, vfork failed on a spawn worker; the request gets a 503.
inline constexpr char kForkFailed[] = "scriptgate:576: couldn't fork: %s\n";
// Standard error, no spawn worker could be created for a start; the request
// gets a 503.
inline constexpr char kNoSpawnWorker[] = "scriptgate: couldn't create a spawn worker: %s\n";
// Standard error, a system call the event loop needs failed: libev's name
// for it ("(libev) epoll_create") and the error's description. For a
// shortage the loop waits and tries again, otherwise the process aborts.
inline constexpr char kLoopCallFailed[] = "scriptgate: %s: %s\n";
// The new process's standard error (the web server gets it as STDERR), when
// execve failed: the path; the error's description and a newline follow.
inline constexpr char kExecFailed[] = "scriptgate:570: couldn't execve '%s': ";
// In that message, for an error number without a description.
inline constexpr char kUnknownError[] = "Unknown error";
// Standard error, reading the program's stdout or stderr failed.
inline constexpr char kStdoutReadFailed[] = "scriptgate:202: read from fd=%d failed, %s\n";
inline constexpr char kStderrReadFailed[] = "scriptgate:238: read from fd=%d failed, %s\n";

// The guards (guards.cc, child.cc).

// System log, each surplus web-interface process killed: its id as listed,
// with the newline it was formatted with (intended).
inline constexpr char kKillLuci[] = "Kill luci proc!(pid %s)";
// System log and the refused request's STDERR, too little free memory (the
// newline in the log line is intended).
inline constexpr char kLowFreeMemory[] = "couldn't create luci for low freemem(%dKB)!\n";
// Standard error, the free-memory command could not be started.
inline constexpr char kFreeMemoryUnread[] = "scriptgate:457: Err: read free mem failed.\n";
