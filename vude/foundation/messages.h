// Messages on the run's error stream: prefixed lines wrapped to 79 columns
// and silenced by --silent, and the unwrapped usage-error line with its help
// hint.
#pragma once

#include <cstdarg>
#include <cstdio>

struct RunSettings;

// Writes `prefix` and the formatted text to settings->error_stream, wrapped
// so that no line exceeds 79 columns; every continuation line repeats the
// prefix. Nothing when settings->mute is set.
void print_wrapped(RunSettings *settings, const char *prefix, const char *format, va_list args);
// "Warning: ..." for recoverable problems.
void show_warning(RunSettings *settings, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
// "Note: ...", only while verbose or trace output is on.
void show_note(RunSettings *settings, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
// "vude: ..." for errors that end an operation.
void show_error(RunSettings *settings, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
// Unwrapped and never silenced: "vude: " and the formatted text when a format
// is given, then always the help hint line.
void show_usage_error(FILE *stream, const char *format, ...)
    __attribute__((format(printf, 2, 3)));

// True for the libcurl results after which no further transfer is started:
// 2, 27, 41, 43 and 48.
bool is_fatal_result(int code);
