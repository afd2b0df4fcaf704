// ArgStatus: the result of every option handler and of the argument loop.
#pragma once

enum ArgStatus {
  ARG_OK = 0,
  ARG_AMBIGUOUS = 1,            // "is ambiguous"
  ARG_UNKNOWN = 2,              // "is unknown"
  ARG_REQUIRES_PARAMETER = 3,   // "requires parameter"
  ARG_BAD_USE = 4,              // "is badly used here"
  ARG_HELP_REQUESTED = 5,       // not an error
  ARG_VERSION_REQUESTED = 7,    // not an error
  ARG_ENGINES_REQUESTED = 8,    // not an error
  ARG_TRAILING_GARBAGE = 9,     // "had unsupported trailing garbage" (config files only)
  ARG_BAD_NUMBER = 10,          // "expected a proper numerical parameter"
  ARG_NEGATIVE_NUMBER = 11,     // "expected a positive numerical parameter"
  ARG_NOT_SUPPORTED = 12,       // "the installed libcurl version doesn't support this"
  ARG_PROTOCOL_UNSUPPORTED = 13,  // "a specified protocol is unsupported by libcurl"
  ARG_OUT_OF_MEMORY = 14,       // "out of memory"
  ARG_NEXT_REQUESTED = 15,      // not an error: --next was seen
  ARG_NUMBER_TOO_LARGE = 17,    // "too large number"
  ARG_NOT_BOOLEAN = 18,         // "used '--no-' for option that isn't a boolean"
  ARG_INCLUDE_WITH_HEADER_NAME = 19,  // "--include and --remote-header-name cannot be combined"
  ARG_RESUME_WITH_HEADER_NAME = 20,   // "--continue-at and --remote-header-name cannot be combined"
};

// The message text of a code; "unknown error" for codes without one.
const char *option_error_text(int code);
