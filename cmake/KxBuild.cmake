# Shared build helpers: warnings, sanitizers, subfolder discovery, tests, fuzzers.

set(KX_WARNINGS -Wall -Wextra)
if(KX_WERROR)
  list(APPEND KX_WARNINGS -Werror)
endif()

if(KX_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Debug information is most of a test build's size (a clean test build is several GB without this); compressed,
# gdb and the sanitizers read it all the same.
add_compile_options($<$<CONFIG:Debug,RelWithDebInfo>:-gz>)
add_link_options($<$<CONFIG:Debug,RelWithDebInfo>:-gz>)

# KX_QUIET_RUN: put it before a generator's command in add_custom_command so that the generator's banner and
# progress lines go to <output folder>/<name>.log and reach the terminal only when it fails.
#   kx_quiet_run(<name>) sets KX_QUIET_RUN for the current folder.
macro(kx_quiet_run name)
  set(KX_QUIET_RUN /bin/sh ${CMAKE_SOURCE_DIR}/cmake/quiet-run.sh ${CMAKE_CURRENT_BINARY_DIR}/${name}.log)
endmacro()

# Compiles a resource list that the build itself writes, into <current binary folder>/qrc_<name>.cpp, and
# sets <out_var> to that file. qt5_add_resources is not used for such lists: once the list exists, a second
# configure copies it beside its output, which then looks newer than the compiled resource.
#   kx_add_rcc(<out_var> NAME <name> QRC <qrc> [COMMENT <text>] [DEPENDS <files>...])
function(kx_add_rcc out_var)
  cmake_parse_arguments(ARG "" "NAME;QRC;COMMENT" "DEPENDS" ${ARGN})
  get_target_property(rcc Qt5::rcc IMPORTED_LOCATION)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/qrc_${ARG_NAME}.cpp)
  if(NOT ARG_COMMENT)
    set(ARG_COMMENT "Compiling the resources of ${ARG_NAME}")
  endif()
  add_custom_command(OUTPUT ${output}
    COMMAND ${rcc} --name ${ARG_NAME} --output ${output} ${ARG_QRC}
    DEPENDS ${ARG_QRC} ${ARG_DEPENDS}
    COMMENT "${ARG_COMMENT}"
    VERBATIM)
  set(${out_var} ${output} PARENT_SCOPE)
endfunction()

# Adds every direct subfolder of each given folder that has a CMakeLists.txt.
# A folder with a CMakeLists.txt of its own at the top is added as it is.
# A folder already added (an application library the tools need, added early) is not added again.
function(kx_add_subdirectories)
  foreach(top ${ARGN})
    if(EXISTS ${CMAKE_SOURCE_DIR}/${top}/CMakeLists.txt)
      kx_add_once(${CMAKE_SOURCE_DIR}/${top})
      continue()
    endif()
    file(GLOB children LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/${top}/*)
    list(SORT children)
    foreach(child ${children})
      if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
        kx_add_once(${child})
      endif()
    endforeach()
  endforeach()
endfunction()

function(kx_add_once dir)
  get_property(added GLOBAL PROPERTY KX_ADDED_DIRECTORIES)
  if(dir IN_LIST added)
    return()
  endif()
  set_property(GLOBAL APPEND PROPERTY KX_ADDED_DIRECTORIES ${dir})
  add_subdirectory(${dir})
endfunction()

# Our own code gets the warnings (and -Werror in the test build); third-party headers come in as SYSTEM.
function(kx_target_warnings target)
  target_compile_options(${target} PRIVATE ${KX_WARNINGS})
endfunction()

# Runs a command on an X server of its own (see the script); a display test's command starts with it.
set(KX_OWN_DISPLAY ${CMAKE_SOURCE_DIR}/tests/support/own_display.sh)
# Test properties for a registration that runs a gtest binary's cases in the place they need (a namespace,
# a window manager): a case that skips or a filter that selects nothing fails it rather than passing unseen.
set(KX_EVERY_CASE_RUNS FAIL_REGULAR_EXPRESSION "\\[  SKIPPED \\]|Running 0 tests")

# A GoogleTest binary registered with CTest, test by test.
#   kx_add_test(NAME kxplay_tests SOURCES a.cpp b.cpp LIBS kxplay_core [LABELS display] [TIMEOUT 120]
#               [ENV "A=b;C=d"] [NO_MAIN] [OWN_DISPLAY] [FILTER -Suite.Case])
#   NO_MAIN: the sources bring their own main (e.g. a QApplication).
#   OWN_DISPLAY: each case on an X server of its own, so that a busy or shared server fails no case.
#   FILTER: a gtest filter; leaves out cases registered elsewhere (in a namespace, under a window manager).
function(kx_add_test)
  cmake_parse_arguments(T "NO_MAIN;OWN_DISPLAY" "NAME;TIMEOUT;FILTER" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  find_package(GTest REQUIRED)
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock Threads::Threads)
  if(NOT T_NO_MAIN)
    target_link_libraries(${T_NAME} PRIVATE GTest::gtest_main)
  endif()
  target_compile_definitions(${T_NAME} PRIVATE
    KX_SOURCE_DIR="${CMAKE_SOURCE_DIR}" KX_BINARY_DIR="${CMAKE_BINARY_DIR}")
  kx_target_warnings(${T_NAME})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set(props TIMEOUT ${T_TIMEOUT})
  # One label: gtest_discover_tests flattens a list value into the properties that follow it.
  if(T_LABELS)
    list(LENGTH T_LABELS label_count)
    if(label_count GREATER 1)
      message(FATAL_ERROR "kx_add_test(${T_NAME}): one label only")
    endif()
    list(APPEND props LABELS "${T_LABELS}")
  endif()
  if(T_ENV)
    list(APPEND props ENVIRONMENT "${T_ENV}")
  endif()
  if(T_OWN_DISPLAY)
    # gtest_discover_tests puts the target's emulator in front of every case's command.
    set_target_properties(${T_NAME} PROPERTIES CROSSCOMPILING_EMULATOR ${KX_OWN_DISPLAY})
  endif()
  set(filter)
  if(T_FILTER)
    set(filter TEST_FILTER ${T_FILTER})
  endif()
  include(GoogleTest)
  gtest_discover_tests(${T_NAME} ${filter}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${props})
endfunction()

# A Google Benchmark executable (not run by ctest).
function(kx_add_benchmark)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${B_NAME} ${B_SOURCES})
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main Threads::Threads)
  kx_target_warnings(${B_NAME})
endfunction()

# A libFuzzer target, built only in the clang fuzz build and run by ctest there for a fixed time: every
# target's share, KX_FUZZ_SECONDS (scripts/test.sh gives a short one, scripts/fuzz.sh a long one), or its
# own SECONDS when that is longer. ctest starts the longest first.
#   kx_add_fuzzer(NAME fuzz_recvmsg SOURCES f.cpp LIBS kxnet_core [SECONDS 60])
set(KX_FUZZ_SECONDS 60 CACHE STRING "How long ctest runs each fuzz target, in seconds")
function(kx_add_fuzzer)
  cmake_parse_arguments(F "" "NAME;SECONDS" "SOURCES;LIBS" ${ARGN})
  if(NOT KX_FUZZ)
    return()
  endif()
  if(NOT F_SECONDS OR F_SECONDS LESS KX_FUZZ_SECONDS)
    set(F_SECONDS ${KX_FUZZ_SECONDS})
  endif()
  add_executable(${F_NAME} ${F_SOURCES})
  target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  add_dependencies(fuzzers ${F_NAME})
  set(corpus ${CMAKE_CURRENT_BINARY_DIR}/${F_NAME}_corpus)
  file(MAKE_DIRECTORY ${corpus})
  add_test(NAME ${F_NAME}
    COMMAND ${F_NAME} -max_total_time=${F_SECONDS} -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 ${corpus})
  math(EXPR timeout "${F_SECONDS} + 240")
  set_tests_properties(${F_NAME} PROPERTIES TIMEOUT ${timeout} COST ${F_SECONDS})
endfunction()

find_package(Threads REQUIRED)
if(KX_FUZZ)
  add_custom_target(fuzzers)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  enable_testing()
endif()
include(${CMAKE_CURRENT_LIST_DIR}/KxTests.cmake)
