#include "cli/value_parsers.h"

// Placeholders until the real conversions land.
ArgStatus parse_number_text(const char *, int, int *) { return ARG_BAD_NUMBER; }
ArgStatus parse_int(const char *, int *) { return ARG_BAD_NUMBER; }
ArgStatus parse_non_negative(const char *, int *) { return ARG_BAD_NUMBER; }
ArgStatus parse_non_negative_max(const char *, int, int *) { return ARG_BAD_NUMBER; }
ArgStatus parse_octal_max(const char *, int, int *) { return ARG_BAD_NUMBER; }
ArgStatus parse_seconds(const char *, double, double *) { return ARG_BAD_NUMBER; }
int parse_offset(const char *, int, int64_t *, const char **) { return OFFSET_INVALID; }
ArgStatus parse_resume_offset(const char *, int64_t *) { return ARG_BAD_NUMBER; }
ArgStatus parse_size(RunSettings *, const char *, const char *, int64_t *) { return ARG_BAD_USE; }
ArgStatus parse_local_port(OptionGroup *, const char *) { return ARG_BAD_USE; }
int parse_protocol_list(OptionGroup *, unsigned int *, const char *) { return 1; }
ArgStatus check_protocol_supported(const char *) { return ARG_PROTOCOL_UNSUPPORTED; }
int parse_ftp_method(OptionGroup *, const char *) { return 1; }
int parse_ccc_mode(OptionGroup *, const char *) { return 1; }
int parse_delegation(OptionGroup *, const char *) { return 0; }
ArgStatus parse_tls_max(int *, const char *) { return ARG_BAD_USE; }
void split_cert_password(const char *, char **, char **) {}
bool has_pkcs11_prefix(const char *) { return false; }
ArgStatus read_text_file(FILE *, char **text) { *text = nullptr; return ARG_OUT_OF_MEMORY; }
ArgStatus read_binary_file(FILE *, char **bytes, size_t *size) {
  *bytes = nullptr;
  *size = 0;
  return ARG_OUT_OF_MEMORY;
}
ArgStatus append_to_list(curl_slist **, const char *) { return ARG_OUT_OF_MEMORY; }
int set_request_kind(OptionGroup *, RequestKind, RequestKind *) { return 1; }
void check_custom_request(OptionGroup *, RequestKind, const char *) {}
