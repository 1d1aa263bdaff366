# Helpers shared by every folder's CMakeLists.txt.

# Warnings are errors in the project's own code. The set is chosen with g++; under clang (the
# fuzz builds) the code the harnesses link only reports what clang adds, while a harness
# (cvtb_warnings(<target> STRICT)) stays strict.
function(cvtb_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wno-unused-parameter
                         -Wno-missing-field-initializers)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND NOT "${ARGV1}" STREQUAL "STRICT")
    target_compile_options(${target} PRIVATE -Wno-error)
  endif()
endfunction()

# cvtb_add_test(NAME <name> LABEL unit|ui|gl|net SOURCES ... [LIBS ...] [SERIAL])
# One GoogleTest executable; each case becomes a CTest test with the label. Every test process
# runs in its own sandbox (HOME, XDG folders, runtime folder), set up by cvtb_test_main.
function(cvtb_add_test)
  cmake_parse_arguments(T "SERIAL" "NAME;LABEL" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} cvtb_test_main GTest::gtest GTest::gmock)
  cvtb_warnings(${T_NAME})
  # Every test has a time bound of its own, so a window that never shows (a dialog nobody
  # answers) fails its test instead of holding the run. Tests showing windows on the display
  # (ui, and gl on a real window) share its pointer, keys, focus and place, and a popup's grab:
  # one runs there at a time, beside tests off the display.
  set(props LABELS ${T_LABEL} TIMEOUT 300)
  if(T_LABEL STREQUAL "ui" OR T_LABEL STREQUAL "gl")
    set(props LABELS ${T_LABEL} TIMEOUT 180 RESOURCE_LOCK display)
  endif()
  if(T_SERIAL)
    list(APPEND props RUN_SERIAL TRUE)
  endif()
  gtest_discover_tests(${T_NAME} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES ${props})
endfunction()

# cvtb_filter_server(<target>): a DirectShow filter server. It gets the base classes' entry
# points (DllGetClassObject, DllCanUnloadNow) and binds its own symbols first, so two servers
# in one process never serve each other's template tables.
function(cvtb_filter_server target)
  target_link_libraries(${target} PRIVATE dshow_server dshow)
  target_link_options(${target} PRIVATE -Wl,-Bsymbolic)
endfunction()

# cvtb_add_fuzz(NAME <name> SOURCES ... [LIBS ...]): a libFuzzer target (clang only), made only
# with CVTB_BUILD_FUZZ and never part of the test run. SOURCES get the fuzzer's coverage and the
# address and undefined-behaviour checks; LIBS bring the rest, unchecked.
function(cvtb_add_fuzz)
  if(NOT CVTB_BUILD_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "NAME" "SOURCES;LIBS" ${ARGN})
  set(flags -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
  add_executable(${F_NAME} ${F_SOURCES})
  target_include_directories(${F_NAME} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  target_compile_options(${F_NAME} PRIVATE ${flags} -g)
  target_link_options(${F_NAME} PRIVATE ${flags})
  cvtb_warnings(${F_NAME} STRICT)
endfunction()

include(VersionNote)
include(EmbedResource)
