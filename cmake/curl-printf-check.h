/* Force-included by cmake/toolchain-armhf.cmake: declares libcurl's printf
 * family again with the format attribute its own header lacks, so that the
 * compiler checks every call's arguments against its directives. On 32-bit
 * ARM "%ld" takes 32 bits and "%lld" (curl_off_t, int64_t) 64, so a wrong
 * directive reads the wrong arguments there. */
#ifndef ROUTERTOOLS_CURL_PRINTF_CHECK_H
#define ROUTERTOOLS_CURL_PRINTF_CHECK_H

#include <stdarg.h>
#include <stddef.h>
#include <stdio.h>

#define ROUTERTOOLS_PRINTF(format_index, first_argument) \
  __attribute__((format(printf, format_index, first_argument)))

#ifdef __cplusplus
extern "C" {
#endif
int curl_mprintf(const char *format, ...) ROUTERTOOLS_PRINTF(1, 2);
int curl_mfprintf(FILE *fd, const char *format, ...) ROUTERTOOLS_PRINTF(2, 3);
int curl_msprintf(char *buffer, const char *format, ...) ROUTERTOOLS_PRINTF(2, 3);
int curl_msnprintf(char *buffer, size_t maxlength, const char *format, ...)
    ROUTERTOOLS_PRINTF(3, 4);
int curl_mvprintf(const char *format, va_list args) ROUTERTOOLS_PRINTF(1, 0);
int curl_mvfprintf(FILE *fd, const char *format, va_list args) ROUTERTOOLS_PRINTF(2, 0);
int curl_mvsprintf(char *buffer, const char *format, va_list args) ROUTERTOOLS_PRINTF(2, 0);
int curl_mvsnprintf(char *buffer, size_t maxlength, const char *format, va_list args)
    ROUTERTOOLS_PRINTF(3, 0);
char *curl_maprintf(const char *format, ...) ROUTERTOOLS_PRINTF(1, 2);
char *curl_mvaprintf(const char *format, va_list args) ROUTERTOOLS_PRINTF(1, 0);
#ifdef __cplusplus
}
#endif

#undef ROUTERTOOLS_PRINTF
#endif
