# Builds scriptgate and rizuvu against musl, the router's C library, on the
# build machine's architecture (scripts/test-musl):
#   cmake -S . -B build-musl -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-musl.cmake \
#         -DMUSL_DEPS="$(scripts/build-musl-deps | tail -n 1)" -DBUILD_VUDE=OFF -DBUILD_TESTS=OFF
# MUSL_DEPS is the prefix of the C libraries built for musl by
# scripts/build-musl-deps. Add -DCMAKE_EXE_LINKER_FLAGS=-static for programs
# that need no dynamic loader at all.
#
# C is compiled and every program linked by Debian's musl-gcc, which puts
# musl's headers, start files and libc in place of glibc's and links libgcc
# statically. There is no C++ library built for musl: C++ is compiled by g++
# with the header-only part of libstdc++ ahead of musl's headers, and linked
# by the C driver, so a use of the C++ runtime library fails the link.
if(NOT MUSL_DEPS)
  message(FATAL_ERROR "toolchain-musl: set MUSL_DEPS to the prefix of scripts/build-musl-deps")
endif()
# Passed on to the test projects of CMake's compiler checks.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES MUSL_DEPS)

find_program(MUSL_GCC musl-gcc REQUIRED)
set(CMAKE_C_COMPILER ${MUSL_GCC})
set(CMAKE_CXX_COMPILER g++)

execute_process(COMMAND g++ -dumpversion OUTPUT_VARIABLE gxx_version OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND g++ -print-multiarch OUTPUT_VARIABLE multiarch OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND g++ -print-file-name=include OUTPUT_VARIABLE gcc_include OUTPUT_STRIP_TRAILING_WHITESPACE)
string(REGEX REPLACE "-gnu$" "-musl" musl_triplet ${multiarch})
# Searched in this order: libstdc++'s headers find the C library's with
# #include_next, and the kernel's come last (musl has none of its own;
# MUSL_DEPS/kernel-include links Debian's, without the rest of /usr/include).
set(cxx_include_dirs
    ${CMAKE_CURRENT_LIST_DIR}/musl-include
    /usr/include/c++/${gxx_version}
    /usr/include/${multiarch}/c++/${gxx_version}
    /usr/include/c++/${gxx_version}/backward
    /usr/include/${musl_triplet}
    ${gcc_include})
set(cxx_flags "-nostdinc")
foreach(dir IN LISTS cxx_include_dirs)
  if(NOT IS_DIRECTORY ${dir})
    message(FATAL_ERROR "toolchain-musl: ${dir} is missing (scripts/install-packages --musl)")
  endif()
  string(APPEND cxx_flags " -isystem ${dir}")
endforeach()
set(CMAKE_C_FLAGS_INIT "-idirafter ${MUSL_DEPS}/kernel-include")
set(CMAKE_CXX_FLAGS_INIT "${cxx_flags} -idirafter ${MUSL_DEPS}/kernel-include")
set(CMAKE_CXX_LINK_EXECUTABLE
    "${MUSL_GCC} <FLAGS> <CMAKE_CXX_LINK_FLAGS> <LINK_FLAGS> <OBJECTS> -o <TARGET> <LINK_LIBRARIES>")

# Libraries, headers and pkg-config files of the musl prefix only.
set(CMAKE_FIND_ROOT_PATH ${MUSL_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(PKG_CONFIG_EXECUTABLE ${MUSL_DEPS}/bin/pkg-config CACHE FILEPATH "pkg-config of the musl prefix")
