# RE2 for the Windows cross build: Debian's source package of the version
# Debian 12 ships (the one the Linux build links), fetched once into a cache
# outside the source tree, checked against the pinned .dsc, its generated
# tables made from Debian's unicode-data as Debian's build makes them, and
# compiled as a static library, so the programs need no DLL.
# Defines the target korvalin_re2.
set(korvalin_re2_dsc re2_20220601+dfsg-1.dsc)
set(korvalin_re2_dsc_sha256 e0d2eab89a0312e9a0ba4e9a6fb18b081764d6776a28496d389aa3831d970940)
if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
  set(korvalin_cache_default $ENV{XDG_CACHE_HOME}/korvalin/debian-sources)
else()
  set(korvalin_cache_default $ENV{HOME}/.cache/korvalin/debian-sources)
endif()
set(KORVALIN_SOURCE_CACHE ${korvalin_cache_default} CACHE PATH
    "Where Debian source packages for the cross build are downloaded")

execute_process(
  COMMAND ${PROJECT_SOURCE_DIR}/scripts/fetch-debian-source.sh pool/main/r/re2
          ${korvalin_re2_dsc} ${korvalin_re2_dsc_sha256} ${KORVALIN_SOURCE_CACHE}
  OUTPUT_VARIABLE korvalin_re2_tree OUTPUT_STRIP_TRAILING_WHITESPACE
  RESULT_VARIABLE korvalin_re2_fetched)
if(NOT korvalin_re2_fetched EQUAL 0 OR NOT EXISTS ${korvalin_re2_tree}/re2/re2.h)
  message(FATAL_ERROR "RE2's Debian source package could not be fetched or checked")
endif()

# The tables Debian leaves out of its source and generates at build time.
set(korvalin_re2_generated ${CMAKE_BINARY_DIR}/re2-tables)
find_program(KORVALIN_PERL perl REQUIRED)
add_custom_command(
  OUTPUT ${korvalin_re2_generated}/perl_groups.cc
  COMMAND ${CMAKE_COMMAND} -E make_directory ${korvalin_re2_generated}
  COMMAND ${KORVALIN_PERL} ${korvalin_re2_tree}/re2/make_perl_groups.pl
          > ${korvalin_re2_generated}/perl_groups.cc
  DEPENDS ${korvalin_re2_tree}/re2/make_perl_groups.pl
  COMMENT "Generating RE2's Perl classes")
foreach(table casefold groups)
  add_custom_command(
    OUTPUT ${korvalin_re2_generated}/unicode_${table}.cc
    COMMAND ${CMAKE_COMMAND} -E make_directory ${korvalin_re2_generated}
    COMMAND ${KORVALIN_PYTHON} ${korvalin_re2_tree}/re2/make_unicode_${table}.py
            > ${korvalin_re2_generated}/unicode_${table}.cc
    WORKING_DIRECTORY ${korvalin_re2_tree}/re2
    DEPENDS ${korvalin_re2_tree}/re2/make_unicode_${table}.py ${korvalin_re2_tree}/re2/unicode.py
    COMMENT "Generating RE2's Unicode ${table} table")
endforeach()

set(korvalin_re2_sources)
foreach(name bitstate compile dfa filtered_re2 mimics_pcre nfa onepass parse prefilter
             prefilter_tree prog re2 regexp set simplify stringpiece tostring)
  list(APPEND korvalin_re2_sources ${korvalin_re2_tree}/re2/${name}.cc)
endforeach()
list(APPEND korvalin_re2_sources ${korvalin_re2_tree}/util/rune.cc
     ${korvalin_re2_tree}/util/strutil.cc ${korvalin_re2_generated}/perl_groups.cc
     ${korvalin_re2_generated}/unicode_casefold.cc ${korvalin_re2_generated}/unicode_groups.cc)
add_library(korvalin_re2 STATIC ${korvalin_re2_sources})
# Third-party code: built as its own build does (warnings are its own), with
# the headers as system headers so that ours keep -Werror.
target_include_directories(korvalin_re2 SYSTEM PUBLIC ${korvalin_re2_tree})
target_compile_definitions(korvalin_re2 PRIVATE UNICODE _UNICODE STRICT NOMINMAX
                                                _CRT_SECURE_NO_WARNINGS)
target_compile_options(korvalin_re2 PRIVATE -w)
