// Transfer control options: resuming, ranges, time and size limits, speed
// limits, retries, time conditions, URL patterns and allowed protocols.
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <curl/mprintf.h>

#include "cli/options_common.h"
#include "cli/value_parsers.h"
#include "foundation/ascii.h"
#include "foundation/clock.h"
#include "foundation/messages.h"
#include "output/output_sink.h"

// Turns the text of transfer options into fields of the current option group, leaving number
// syntax and limits to the shared parsers and passing their status back. Some handlers touch more
// than one field: the resume fields change together, one rate sets both directions, and speed
// limit and speed time fill in for each other. Doubtful ranges and unusable time conditions only
// cause a warning, so parsing goes on.
ArgStatus opt_continue_at(const char *value, bool, RunSettings *, OptionGroup *group) {
  if (strcmp(value, "-") == 0) {
    group->resume_from_size = true;
    group->resume_offset = 0;
  } else {
    ArgStatus status = parse_resume_offset(value, &group->resume_offset);
    if (status != ARG_OK)
      return status;
    // Undoes an earlier "-", so the last --continue-at decides. A rejected offset returns before
    // this and leaves the resume flags alone.
    group->resume_from_size = false;
  }
  group->resume = true;
  return ARG_OK;
}

ArgStatus opt_range(const char *value, bool, RunSettings *settings, OptionGroup *group) {
  // A start point alone gets its dash; a number with something else after
  // it is checked character by character below.
  int64_t start = 0;
  const char *end = value;
  int converted = OFFSET_INVALID;
  // Only a value that starts with a digit and has no dash is tried as a number. "0-99" and "-500"
  // keep OFFSET_INVALID and go straight to the character check.
  if (is_digit_ascii(static_cast<unsigned char>(value[0])) && !strchr(value, '-'))
    converted = parse_offset(value, 10, &start, &end);
  if (converted == OFFSET_OVERFLOW) {
    show_warning(settings, "unsupported range point\n");
    return ARG_BAD_USE;
  }
  // "500" is read to its end and stored as "500-". "100,200" stops at the comma, so it falls
  // through and is stored unchanged.
  if (converted == OFFSET_OK && *end == '\0') {
    show_warning(settings,
                 "A specified range MUST include at least one dash (-). "
                 "Appending one for you!\n");
    // The largest offset has 19 digits, so the dash and the terminating NUL fit easily.
    char text[32];
    curl_msnprintf(text, sizeof text, "%lld-", static_cast<long long>(start));
    return store_string(&group->range, text);
  }
  for (const char *p = value; *p; p++) {
    if (!is_digit_ascii(static_cast<unsigned char>(*p)) && *p != '-' && *p != ',') {
      show_warning(settings,
                   "Invalid character is found in given range. A specified range MUST "
                   "have only digits in 'start'-'stop'. The server's response to this "
                   "request is uncertain.\n");
      // One warning is enough however many characters are wrong, and the value is still stored
      // below.
      break;
    }
  }
  return store_string(&group->range, value);
}

ArgStatus opt_max_time(const char *value, bool, RunSettings *, OptionGroup *group) {
  return parse_seconds(value, kMaxSeconds, &group->max_time);
}

ArgStatus opt_connect_timeout(const char *value, bool, RunSettings *, OptionGroup *group) {
  return parse_seconds(value, kMaxSeconds, &group->connect_timeout);
}

ArgStatus opt_max_filesize(const char *value, bool, RunSettings *settings,
                           OptionGroup *group) {
  return parse_size(settings, value, "max-filesize", &group->max_filesize);
}

ArgStatus opt_limit_rate(const char *value, bool, RunSettings *settings, OptionGroup *group) {
  int64_t rate = 0;
  ArgStatus status = parse_size(settings, value, "rate", &rate);
  if (status != ARG_OK)
    return status;
  group->send_rate_limit = rate;
  group->receive_rate_limit = rate;
  return ARG_OK;
}

// A speed limit needs a time to measure over and the other way round; the
// missing half gets a default.
ArgStatus opt_speed_limit(const char *value, bool, RunSettings *, OptionGroup *group) {
  ArgStatus status = parse_non_negative(value, &group->speed_limit);
  // Zero counts as not set, so a limit of 1000 given alone is measured over 30 seconds, while a
  // time chosen earlier is kept.
  if (status == ARG_OK && group->speed_time == 0)
    group->speed_time = 30;
  return status;
}

ArgStatus opt_speed_time(const char *value, bool, RunSettings *, OptionGroup *group) {
  ArgStatus status = parse_non_negative(value, &group->speed_time);
  // The reverse case: a time of 10 given alone gets a limit of 1.
  if (status == ARG_OK && group->speed_limit == 0)
    group->speed_limit = 1;
  return status;
}

ArgStatus opt_retry_delay(const char *value, bool, RunSettings *, OptionGroup *group) {
  // Whole seconds only: "1.5" gives ARG_BAD_NUMBER here, though --max-time accepts it.
  return parse_non_negative_max(value, kMaxSeconds, &group->retry_delay);
}

ArgStatus opt_retry_max_time(const char *value, bool, RunSettings *, OptionGroup *group) {
  return parse_non_negative_max(value, kMaxSeconds, &group->retry_max_time);
}


// "[+-=]DATE" or "[+-=]FILE": a date in any form libcurl understands, or a
// local file whose modification time is used.
ArgStatus opt_time_cond(const char *value, bool, RunSettings *settings, OptionGroup *group) {
  const char *rest = value;
  switch (*rest) {
    case '-':
      group->time_condition = CURL_TIMECOND_IFUNMODSINCE;
      rest++;
      break;
    case '=':
      group->time_condition = CURL_TIMECOND_LASTMOD;
      rest++;
      break;
    case '+':
      group->time_condition = CURL_TIMECOND_IFMODSINCE;
      rest++;
      break;
    default:
      group->time_condition = CURL_TIMECOND_IFMODSINCE;
      break;
  }
  time_t now = time(nullptr);
  // curl_getdate returns -1 for text it cannot read as a date, which leads to the file lookup
  // below. The prefix character is already skipped, so "-notes.txt" looks up "notes.txt".
  group->time_value = static_cast<int64_t>(curl_getdate(rest, &now));
  if (group->time_value == -1) {
    int64_t modified = get_file_mtime(rest, settings);
    if (modified >= 0) {
      group->time_value = modified;
    } else {
      // time_value is still -1 here, so the condition chosen above must be cleared.
      group->time_condition = CURL_TIMECOND_NONE;
      show_warning(settings,
                   "Illegal date format for -z, --time-cond (and not a file name). "
                   "Disabling time condition. See vude_getdate(3) for valid date syntax.\n");
    }
  }
  return ARG_OK;
}


ArgStatus opt_proto(const char *value, bool, RunSettings *, OptionGroup *group) {
  // Set before parsing, so it stays set even when the list is rejected. Pieces ahead of the bad
  // one may already have changed the mask.
  group->allowed_protocols_given = true;
  if (parse_protocol_list(group, &group->allowed_protocols, value) != 0)
    return ARG_BAD_USE;
  return ARG_OK;
}

ArgStatus opt_proto_redir(const char *value, bool, RunSettings *, OptionGroup *group) {
  group->redirect_protocols_given = true;
  if (parse_protocol_list(group, &group->redirect_protocols, value) != 0)
    return ARG_BAD_USE;
  return ARG_OK;
}

// The value stays stored even when libcurl does not know the protocol.
ArgStatus opt_proto_default(const char *value, bool, RunSettings *, OptionGroup *group) {
  ArgStatus status = store_string(&group->default_protocol, value);
  if (status != ARG_OK)
    return status;
  // Checks the stored copy, so the status reflects what the group now holds.
  return check_protocol_supported(group->default_protocol);
}

