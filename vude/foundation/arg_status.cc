/*
 * Turns an option handler's result code into message text through one switch. Several texts are
 * phrases that read on from an option name, such as "is ambiguous".
 */
#include "foundation/arg_status.h"

// The result is a string literal, so the caller must not free it. The codes marked as not an error
// in the enum, and ARG_OK, have no case and give "unknown error".
const char *option_error_text(int code) {
  switch (code) {
  case ARG_AMBIGUOUS: return "is ambiguous";
  case ARG_UNKNOWN: return "is unknown";
  case ARG_REQUIRES_PARAMETER: return "requires parameter";
  case ARG_BAD_USE: return "is badly used here";
  case ARG_TRAILING_GARBAGE: return "had unsupported trailing garbage";
  case ARG_BAD_NUMBER: return "expected a proper numerical parameter";
  case ARG_NEGATIVE_NUMBER: return "expected a positive numerical parameter";
  case ARG_NOT_SUPPORTED: return "the installed libcurl version doesn't support this";
  case ARG_PROTOCOL_UNSUPPORTED: return "a specified protocol is unsupported by libcurl";
  case ARG_OUT_OF_MEMORY: return "out of memory";
  case ARG_NUMBER_TOO_LARGE: return "too large number";
  case ARG_NOT_BOOLEAN: return "used '--no-' for option that isn't a boolean";
  case ARG_INCLUDE_WITH_HEADER_NAME:
    return "--include and --remote-header-name cannot be combined";
  case ARG_RESUME_WITH_HEADER_NAME:
    return "--continue-at and --remote-header-name cannot be combined";
  default: return "unknown error";
  }
}
