# Warnings, optimisation and sanitizer settings shared by every target.
add_library(korvalin_options INTERFACE)
target_compile_options(korvalin_options INTERFACE -Wall -Wextra -Werror)
# Release builds use -O2 alone (CMake's own default would add -O3 beside it;
# the engine's speed is measured at -O2).
set(CMAKE_C_FLAGS_RELEASE "-O2 -DNDEBUG")
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG")
if(WIN32)
  # Windows 7 API level, wide-character calls named explicitly; every
  # executable static, so it needs no DLL beside it.
  target_compile_definitions(korvalin_options INTERFACE
    _WIN32_WINNT=0x0601 WINVER=0x0601 WIN32_LEAN_AND_MEAN NOMINMAX)
  target_link_options(korvalin_options INTERFACE -static -static-libgcc -static-libstdc++)
endif()
if(KORVALIN_SANITIZE)
  target_compile_options(korvalin_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(korvalin_options INTERFACE -fsanitize=address,undefined)
endif()
if(KORVALIN_TSAN)
  target_compile_options(korvalin_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(korvalin_options INTERFACE -fsanitize=thread)
endif()

# The sub-folder that holds a folder's code for this operating system.
if(WIN32)
  set(KORVALIN_OS_FOLDER win32)
else()
  set(KORVALIN_OS_FOLDER posix)
endif()

# korvalin_library(name DEPS libs... EXCLUDE files...): one static library
# from the .cpp files of the calling folder and of its posix/ or win32/
# sub-folder, less the EXCLUDE files (names relative to the folder).
function(korvalin_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB os_sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/${KORVALIN_OS_FOLDER}/*.cpp)
  list(APPEND sources ${os_sources})
  foreach(excluded ${ARG_EXCLUDE})
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC korvalin_options ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE korvalin_options ${ARG_DEPS})
  endif()
endfunction()

# Adds every immediate sub-folder of the calling folder that has a
# CMakeLists.txt (tests/, bench/ and fuzz/ grow one folder per area).
function(korvalin_add_child_folders)
  file(GLOB children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# GoogleTest: the installed one, or for a cross build the sources Debian
# ships in /usr/src/googletest, built with the cross compiler.
macro(korvalin_find_gtest)
  if(CMAKE_CROSSCOMPILING)
    set(KORVALIN_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    # Its CMake file defines GTest::gtest and GTest::gtest_main.
    add_subdirectory(${KORVALIN_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  else()
    find_package(GTest REQUIRED)
  endif()
endmacro()

# korvalin_test(name SOURCES ... DEPS ... [TIMEOUT seconds]): one GoogleTest
# program, its cases registered with CTest one by one, each given TIMEOUT
# seconds (120 by default). A cross-built program runs whole, once, through
# the emulator (Wine), since each start of it is slow there.
function(korvalin_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE korvalin_options ${ARG_DEPS} GTest::gtest GTest::gtest_main)
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES TIMEOUT 600)
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT ${ARG_TIMEOUT})
  endif()
endfunction()

if(KORVALIN_FUZZ)
  # Coverage for libFuzzer in every library, sanitizers everywhere.
  target_compile_options(korvalin_options INTERFACE
    -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  target_link_options(korvalin_options INTERFACE -fsanitize=address,undefined)
endif()

# korvalin_fuzz(name SOURCES ... DEPS ...): one libFuzzer program, placed in
# <build>/fuzz/ where scripts/test.sh runs every fuzz_* for a bounded time.
function(korvalin_fuzz name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE korvalin_options ${ARG_DEPS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
endfunction()

# korvalin_bench(name SOURCES ... DEPS ...): one Google Benchmark program,
# placed in <build>/bench/.
function(korvalin_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE korvalin_options ${ARG_DEPS} benchmark::benchmark)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# The libraries everything in `target`'s link closure names (generator
# expressions reduced to the target they wrap), into `out`.
function(korvalin_link_closure target out)
  set(seen "")
  set(queue ${target})
  while(queue)
    list(POP_FRONT queue item)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
    if(item IN_LIST seen OR item MATCHES "^\\$<")
      continue()
    endif()
    list(APPEND seen ${item})
    if(TARGET ${item})
      get_target_property(aliased ${item} ALIASED_TARGET)
      if(aliased)
        list(APPEND queue ${aliased})
        continue()
      endif()
      get_target_property(type ${item} TYPE)
      if(NOT type STREQUAL "INTERFACE_LIBRARY")
        get_target_property(links ${item} LINK_LIBRARIES)
        if(links)
          list(APPEND queue ${links})
        endif()
      endif()
      get_target_property(interface_links ${item} INTERFACE_LINK_LIBRARIES)
      if(interface_links)
        list(APPEND queue ${interface_links})
      endif()
    endif()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# Fails the configuration when a target links more than its layer may: every
# library below the windows and the command line build with the C++ library
# and the operating system alone.
function(korvalin_forbid_links target pattern reason)
  if(NOT TARGET ${target})
    return()
  endif()
  korvalin_link_closure(${target} closure)
  foreach(item ${closure})
    if(item MATCHES "${pattern}")
      message(FATAL_ERROR "${target} links ${item}: ${reason}")
    endif()
  endforeach()
endfunction()

function(korvalin_check_layers)
  set(qt "^Qt[0-9]*::|^Qt[0-9]*[A-Z]")
  foreach(target korvalin_engine korvalin_job korvalin_platform)
    korvalin_forbid_links(${target} "${qt}|korvalin_settings|korvalin_ui" "the core builds without Qt")
  endforeach()
  korvalin_forbid_links(korvalin_engine "korvalin_platform|korvalin_job"
                        "the engine reads through its own reader interface")
  korvalin_forbid_links(korvalin_settings "${qt}|korvalin_ui" "the settings store uses no Qt")
  korvalin_forbid_links(korvalin_ui "${qt}" "the form logic uses no toolkit")
  foreach(target korvalin_search_command korvalin-search)
    korvalin_forbid_links(${target} "${qt}|korvalin_ui" "the command line links no Qt")
  endforeach()
endfunction()
