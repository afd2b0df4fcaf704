# Cross build for 32-bit ARM (hard-float, EABI 5) with Debian's
# arm-linux-gnueabihf compiler and the armhf libraries of the multiarch
# packages (scripts/install-packages --armhf). Test programs run under the
# user-mode emulator (qemu-arm-static, called directly, so nothing needs a
# binfmt registration):
#   cmake -S . -B build-armhf -G Ninja \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-armhf.cmake
# scripts/test-armhf does that and runs every test.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(ARMHF_TRIPLET arm-linux-gnueabihf)
set(CMAKE_C_COMPILER ${ARMHF_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${ARMHF_TRIPLET}-g++)
# Multiarch layout: libraries and CMake package files of armhf live under
# /usr/lib/arm-linux-gnueabihf, the headers mostly in the shared /usr/include.
set(CMAKE_LIBRARY_ARCHITECTURE ${ARMHF_TRIPLET})

# The router's C library has 64-bit file offsets always; glibc's armhf needs
# asking. (Debian 12's armhf libraries are built with a 32-bit time_t, so
# _TIME_BITS=64 would break calls such as curl_getdate that pass a time_t.)
#
# Every call of libcurl's printf family is checked against its directives
# (see curl-printf-check.h); a mismatch fails the build.
set(ARMHF_COMMON_FLAGS
    "-D_FILE_OFFSET_BITS=64 -include ${CMAKE_CURRENT_LIST_DIR}/curl-printf-check.h -Werror=format")
set(CMAKE_C_FLAGS_INIT "${ARMHF_COMMON_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${ARMHF_COMMON_FLAGS}")

# Programs of the build machine; libraries, headers and packages of armhf only.
set(CMAKE_FIND_ROOT_PATH /usr/${ARMHF_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# pkg-config reads only the armhf .pc files.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${ARMHF_TRIPLET}/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# CTest runs the unit test programs (and gtest's case discovery) through this.
# The programs load the multiarch armhf C library (/lib/arm-linux-gnueabihf,
# libc6:armhf, which the armhf libraries depend on), so the emulator's prefix
# is the root: with the cross sysroot /usr/arm-linux-gnueabihf as prefix its
# older dynamic loader would be paired with the newer multiarch libc.so.6,
# and that pair crashes as soon as a program starts a thread.
find_program(ARMHF_QEMU qemu-arm-static REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${ARMHF_QEMU} -L /)
