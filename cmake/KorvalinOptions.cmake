# Warnings, optimisation and sanitizer settings shared by every target.
add_library(korvalin_options INTERFACE)
target_compile_options(korvalin_options INTERFACE -Wall -Wextra -Werror)
# Release builds use -O2 alone (CMake's own default would add -O3 beside it;
# the engine's speed is measured at -O2).
set(CMAKE_C_FLAGS_RELEASE "-O2 -DNDEBUG")
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG")
if(KORVALIN_SANITIZE)
  target_compile_options(korvalin_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(korvalin_options INTERFACE -fsanitize=address,undefined)
endif()
if(KORVALIN_TSAN)
  target_compile_options(korvalin_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(korvalin_options INTERFACE -fsanitize=thread)
endif()

# korvalin_library(name DEPS libs...): one static library from the .cpp
# files of the calling folder (and of its posix/ or win32/ sub-folder).
function(korvalin_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(WIN32)
    file(GLOB os_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/win32/*.cpp)
  else()
    file(GLOB os_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/posix/*.cpp)
  endif()
  list(APPEND sources ${os_sources})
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

# korvalin_test(name SOURCES ... DEPS ...): one GoogleTest program, its cases
# registered with CTest one by one.
function(korvalin_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE korvalin_options ${ARG_DEPS} GTest::gtest GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 120)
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
