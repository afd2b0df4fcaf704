# The tree check: no source, header or test file of the tree stays out of the
# build unnoticed. At the end of the configuration (check_tree, in builds with
# tests) every such file below the source directory must be
#   - a source of a target (a program, library, unit test or module),
#   - an end-to-end test registered with add_e2e_test,
#   - a header that one of these includes ("...", also through other headers),
#   - or listed with listed_not_built in the CMakeLists.txt of its folder.
# Kinds of file checked: C and C++ sources and headers, and Python files.
# Build trees inside the source tree (any folder with a CMakeCache.txt) and
# hidden folders are left out.

set(TREE_CHECK_SOURCE_SUFFIXES .c .cc .cpp .cxx)
set(TREE_CHECK_HEADER_SUFFIXES .h .hh .hpp .hxx .inc)
set(TREE_CHECK_OTHER_SUFFIXES .py)

# listed_not_built(<why> <files...>): files (relative to the current source
# directory) that this build deliberately neither compiles nor runs as tests
# of their own, with the reason: say, test helpers that the suites import,
# or sources that another script builds. One call per reason:
#   listed_not_built("imported by the scriptgate suite"
#     scriptgate/fcgi.py
#     scriptgate/webservers.py)
function(listed_not_built why)
  if(NOT ARGN)
    message(FATAL_ERROR "listed_not_built(\"${why}\"): no files")
  endif()
  foreach(file IN LISTS ARGN)
    get_filename_component(path ${file} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    if(NOT EXISTS ${path})
      message(FATAL_ERROR "listed_not_built: ${path} does not exist")
    endif()
    set_property(GLOBAL APPEND PROPERTY TREE_CHECK_LISTED ${path})
  endforeach()
endfunction()

# Every target of `directory` and of its subdirectories: its sources into
# `sources_var`, the include directories inside the tree into `roots_var`.
function(_tree_check_targets directory sources_var roots_var)
  set(sources ${${sources_var}})
  set(roots ${${roots_var}})
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(base ${target} SOURCE_DIR)
    get_target_property(target_sources ${target} SOURCES)
    foreach(source IN LISTS target_sources)
      if(source MATCHES "^\\$<" OR source MATCHES "NOTFOUND$")
        continue()
      endif()
      get_filename_component(source ${source} ABSOLUTE BASE_DIR ${base})
      list(APPEND sources ${source})
    endforeach()
    foreach(property INCLUDE_DIRECTORIES INTERFACE_INCLUDE_DIRECTORIES)
      get_target_property(dirs ${target} ${property})
      foreach(dir IN LISTS dirs)
        string(FIND "${dir}" "${PROJECT_SOURCE_DIR}/" at)
        if(at EQUAL 0 AND NOT dir MATCHES "\\$<")
          list(APPEND roots ${dir})
        endif()
      endforeach()
    endforeach()
  endforeach()
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    _tree_check_targets(${subdirectory} sources roots)
  endforeach()
  set(${sources_var} ${sources} PARENT_SCOPE)
  set(${roots_var} ${roots} PARENT_SCOPE)
endfunction()

# The files of the tree of the checked kinds, as absolute paths.
function(_tree_check_files result_var)
  set(patterns)
  foreach(suffix IN LISTS TREE_CHECK_SOURCE_SUFFIXES TREE_CHECK_HEADER_SUFFIXES
                          TREE_CHECK_OTHER_SUFFIXES)
    list(APPEND patterns *${suffix})
  endforeach()
  set(found)
  file(GLOB entries LIST_DIRECTORIES true ${PROJECT_SOURCE_DIR}/*)
  foreach(entry IN LISTS entries)
    get_filename_component(name ${entry} NAME)
    if(IS_DIRECTORY ${entry})
      if(name MATCHES "^\\." OR EXISTS ${entry}/CMakeCache.txt OR entry STREQUAL CMAKE_BINARY_DIR)
        continue()
      endif()
      set(globs)
      foreach(pattern IN LISTS patterns)
        list(APPEND globs ${entry}/${pattern})
      endforeach()
      file(GLOB_RECURSE files CONFIGURE_DEPENDS ${globs})
      foreach(file IN LISTS files)
        # Build trees and hidden folders further down.
        set(skip FALSE)
        get_filename_component(dir ${file} DIRECTORY)
        while(NOT dir STREQUAL entry AND NOT dir STREQUAL PROJECT_SOURCE_DIR)
          get_filename_component(dir_name ${dir} NAME)
          if(dir_name MATCHES "^\\." OR dir_name STREQUAL "__pycache__" OR EXISTS ${dir}/CMakeCache.txt)
            set(skip TRUE)
            break()
          endif()
          get_filename_component(dir ${dir} DIRECTORY)
        endwhile()
        if(NOT skip)
          list(APPEND found ${file})
        endif()
      endforeach()
    else()
      foreach(pattern IN LISTS patterns)
        string(REPLACE "*" "" suffix ${pattern})
        if(name MATCHES "\\${suffix}$")
          list(APPEND found ${entry})
        endif()
      endforeach()
    endif()
  endforeach()
  set(${result_var} ${found} PARENT_SCOPE)
endfunction()

# check_tree(): fails the configuration, naming every file that is neither
# built, nor run, nor included, nor listed.
function(check_tree)
  set(sources)
  set(roots)
  _tree_check_targets(${PROJECT_SOURCE_DIR} sources roots)
  get_property(listed GLOBAL PROPERTY TREE_CHECK_LISTED)
  set(accounted ${sources} ${listed})
  list(REMOVE_DUPLICATES roots)

  # Headers reached through quoted includes of accounted files, resolved
  # against the including file's folder, then against the include
  # directories of the tree's targets.
  set(queue ${accounted})
  while(queue)
    list(POP_FRONT queue file)
    if(NOT EXISTS ${file} OR IS_DIRECTORY ${file})
      continue()
    endif()
    get_filename_component(suffix ${file} LAST_EXT)
    if(NOT suffix IN_LIST TREE_CHECK_SOURCE_SUFFIXES AND NOT suffix IN_LIST TREE_CHECK_HEADER_SUFFIXES)
      continue()
    endif()
    get_filename_component(folder ${file} DIRECTORY)
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" name "${line}")
      foreach(base ${folder} ${roots})
        get_filename_component(header ${name} ABSOLUTE BASE_DIR ${base})
        if(EXISTS ${header})
          if(NOT header IN_LIST accounted)
            list(APPEND accounted ${header})
            list(APPEND queue ${header})
          endif()
          break()
        endif()
      endforeach()
    endforeach()
  endwhile()

  _tree_check_files(files)
  set(unlisted)
  foreach(file IN LISTS files)
    if(NOT file IN_LIST accounted)
      string(REPLACE "${PROJECT_SOURCE_DIR}/" "" relative ${file})
      string(APPEND unlisted "\n  ${relative}")
    endif()
  endforeach()
  if(unlisted)
    message(FATAL_ERROR "files that are neither built, nor run, nor included, nor listed:${unlisted}\n"
            "Build or register each (add_executable/add_library, add_unit_tests, add_e2e_test), "
            "or name it with listed_not_built(<why> <files...>) in the CMakeLists.txt of its folder.")
  endif()
endfunction()
