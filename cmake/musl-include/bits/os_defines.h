// Stands in for the glibc edition of libstdc++'s bits/os_defines.h when C++
// is compiled against musl (cmake/toolchain-musl.cmake): that one tests
// glibc's version macros, which musl does not have. Only header-only parts
// of the C++ library are used there, so these few settings are all it takes.
#ifndef _GLIBCXX_OS_DEFINES
#define _GLIBCXX_OS_DEFINES 1

// Keeps isalnum and the rest from being propagated as macros.
#define __NO_CTYPE 1

#include <features.h>

// musl declares neither gets nor the obsolete isinf/isnan overloads, and its
// pthread functions are all in libc.
#undef _GLIBCXX_HAVE_GETS
#define _GLIBCXX_NO_OBSOLETE_ISINF_ISNAN_DYNAMIC 1
#define _GLIBCXX_NATIVE_THREAD_ID pthread_self()
#define _GLIBCXX_GTHREAD_USE_WEAK 0

#endif
