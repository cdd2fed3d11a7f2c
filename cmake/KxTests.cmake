# Registrations of the tests that show windows: page tests (GoogleTest binaries on the page-test library of
# tests/support) and end-to-end scripts (kxclient driven with xdotool). The display, the window manager and
# the sanitizer settings they all share are written here once.

# libxkbcommon-x11 hands strndup buffers that end exactly at the length it gives, which is legal but trips
# ASan's strict string checks when the xcb platform starts; the other options are the test build's own.
set(KX_DISPLAY_ASAN_OPTIONS
  "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=0:detect_stack_use_after_return=0:intercept_tls_get_addr=0")
set(KX_DISPLAY_TEST_ENV "QT_QPA_PLATFORM=xcb;${KX_DISPLAY_ASAN_OPTIONS}")
set(KX_WITH_OPENBOX ${CMAKE_SOURCE_DIR}/tests/shell/with_openbox.sh)

# The command words that put what follows on an X server of its own: SCREEN its size, OUTER words between
# the server and the window manager, OPENBOX the window manager.
function(kx_display_command out screen openbox)
  set(command ${KX_OWN_DISPLAY})
  if(screen)
    list(APPEND command --screen ${screen})
  endif()
  list(APPEND command ${ARGN})
  if(openbox)
    list(APPEND command /bin/bash ${KX_WITH_OPENBOX})
  endif()
  set(${out} ${command} PARENT_SCOPE)
endfunction()

# A page test binary: each case on an X server of its own, on the page-test library (kxpagetest) and the
# folder's own headers. MAIN names a shared main of tests/support (Kit, Shell, Preview: <MAIN>TestMain.cpp);
# without it the SOURCES bring their own. WHOLE registers one test that runs every case of the binary in one
# process (cases that share what one display shows), instead of a test per case.
# The cases get the sanitizer options alone: gtest_discover_tests would flatten a list of variables into the
# properties that follow it.
#   kx_add_page_test(NAME kxemap_tests SOURCES a_test.cpp LIBS kxemap kxpreview LABELS emap [TIMEOUT 240]
#                    [MAIN Preview] [FILTER -Suite.*] [WHOLE])
function(kx_add_page_test)
  cmake_parse_arguments(T "WHOLE" "NAME;TIMEOUT;FILTER;MAIN" "SOURCES;LIBS;LABELS" ${ARGN})
  if(T_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "kx_add_page_test(${T_NAME}): unknown arguments ${T_UNPARSED_ARGUMENTS}")
  endif()
  set(sources ${T_SOURCES})
  if(T_MAIN)
    list(APPEND sources ${CMAKE_SOURCE_DIR}/tests/support/${T_MAIN}TestMain.cpp)
  endif()
  if(T_WHOLE)
    add_executable(${T_NAME} ${sources})
    target_link_libraries(${T_NAME} PRIVATE kxpagetest ${T_LIBS})
    target_compile_definitions(${T_NAME} PRIVATE
      KX_SOURCE_DIR="${CMAKE_SOURCE_DIR}" KX_BINARY_DIR="${CMAKE_BINARY_DIR}")
    target_include_directories(${T_NAME} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
    kx_target_warnings(${T_NAME})
    if(NOT T_TIMEOUT)
      set(T_TIMEOUT 300)
    endif()
    add_test(NAME ${T_NAME} COMMAND ${KX_OWN_DISPLAY} $<TARGET_FILE:${T_NAME}>)
    set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}" TIMEOUT ${T_TIMEOUT}
      ENVIRONMENT "${KX_DISPLAY_TEST_ENV}")
    return()
  endif()
  set(options)
  if(T_TIMEOUT)
    list(APPEND options TIMEOUT ${T_TIMEOUT})
  endif()
  if(T_FILTER)
    list(APPEND options FILTER ${T_FILTER})
  endif()
  if(T_LABELS)
    list(APPEND options LABELS ${T_LABELS})
  endif()
  # The library comes first: the app libraries after it give what its fixtures use.
  kx_add_test(NAME ${T_NAME} SOURCES ${sources} LIBS kxpagetest ${T_LIBS} ${options}
              NO_MAIN OWN_DISPLAY ENV ${KX_DISPLAY_ASAN_OPTIONS})
  target_include_directories(${T_NAME} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
endfunction()

# Another run of a page test binary, registered as one test: the binary under COMMAND's wrappers (a
# namespace, a window manager) on an X server of its own, with a filter that must select cases that all run.
# A shell command in COMMAND writes its semicolons as $<SEMICOLON>: a plain one would split the argument.
#   kx_add_page_run(NAME kxshell_window_front [SCREEN 3840x2160x24] [OPENBOX]
#                   COMMAND $<TARGET_FILE:kxshell_tests> --gtest_filter=PageWindowFront.*
#                   LABELS display [TIMEOUT 120] [ENV "KX_WM_TEST=1"])
function(kx_add_page_run)
  cmake_parse_arguments(R "OPENBOX" "NAME;TIMEOUT;SCREEN" "COMMAND;LABELS;ENV" ${ARGN})
  if(R_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "kx_add_page_run(${R_NAME}): unknown arguments ${R_UNPARSED_ARGUMENTS}")
  endif()
  kx_display_command(display "${R_SCREEN}" ${R_OPENBOX})
  if(NOT R_TIMEOUT)
    set(R_TIMEOUT 120)
  endif()
  add_test(NAME ${R_NAME} COMMAND ${display} ${R_COMMAND})
  set(env ${R_ENV} ${KX_DISPLAY_TEST_ENV})
  set_tests_properties(${R_NAME} PROPERTIES LABELS "${R_LABELS}" TIMEOUT ${R_TIMEOUT} ${KX_EVERY_CASE_RUNS}
    ENVIRONMENT "${env}")
endfunction()

# An end-to-end script: /bin/bash SCRIPT ARGS on an X server of its own, under openbox unless NO_OPENBOX.
# OUTER words go before the window manager (a namespace the display is reached from), INNER words between
# it and the script. The longest (COST) start first, so that a fresh build's run (no timings kept yet) does
# not end waiting for one of them.
#   kx_add_e2e_test(NAME kxclient_logs SCRIPT logs_e2e.sh ARGS ${KX_PROGRAM_DIR} ... COST 30 TIMEOUT 600
#                   [LABELS display;heavy] [SCREEN 1600x900x24] [NO_OPENBOX] [OUTER ...] [INNER ...])
function(kx_add_e2e_test)
  cmake_parse_arguments(E "NO_OPENBOX" "NAME;SCRIPT;COST;TIMEOUT;SCREEN" "ARGS;LABELS;OUTER;INNER" ${ARGN})
  if(E_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "kx_add_e2e_test(${E_NAME}): unknown arguments ${E_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT IS_ABSOLUTE ${E_SCRIPT})
    set(E_SCRIPT ${CMAKE_CURRENT_SOURCE_DIR}/${E_SCRIPT})
  endif()
  set(openbox ON)
  if(E_NO_OPENBOX)
    set(openbox OFF)
  endif()
  kx_display_command(command "${E_SCREEN}" ${openbox} ${E_OUTER})
  list(APPEND command ${E_INNER} /bin/bash ${E_SCRIPT} ${E_ARGS})
  if(NOT E_LABELS)
    set(E_LABELS display heavy)
  endif()
  if(NOT E_TIMEOUT)
    set(E_TIMEOUT 600)
  endif()
  add_test(NAME ${E_NAME} COMMAND ${command})
  set_tests_properties(${E_NAME} PROPERTIES LABELS "${E_LABELS}" TIMEOUT ${E_TIMEOUT}
    ENVIRONMENT "${KX_DISPLAY_TEST_ENV}")
  if(E_COST)
    set_tests_properties(${E_NAME} PROPERTIES COST ${E_COST})
  endif()
endfunction()
