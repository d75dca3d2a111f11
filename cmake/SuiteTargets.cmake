# Common compile settings and helpers for libraries and tests.

add_library(suite_warnings INTERFACE)
target_compile_options(suite_warnings INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Wno-missing-field-initializers>)

# The sanitizer trees build at -O1 with line tables only (-g1): their reports need file and line, not
# the values of variables, and the full debug information of -O2 -g doubles the compile time of the tests.
if(SUITE_SANITIZE OR SUITE_TSAN)
  add_compile_options(-O1 -g1)
endif()
if(SUITE_SANITIZE)
  # GCC's flow analysis gives false maybe-uninitialized reports on sanitized std::regex/std::function code
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined
                      -Wno-maybe-uninitialized)
  add_link_options(-fsanitize=address,undefined)
endif()
if(SUITE_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "SUITE_FUZZ needs clang (scripts/fuzz configures it)")
  endif()
  # Every library gets libFuzzer's coverage; only the fuzz targets link its main (tools/fuzz).
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(SUITE_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# Headers shared by the tests (platform/testsupport): waiting for a condition with a hang guard of 60 s
# times SUITE_HANG_GUARD_SCALE, larger in the sanitizer trees, whose code runs several times slower (the
# time-out of a whole test grows with it); there end-to-end tests use small frames (SUITE_SANITIZER_TREE).
add_library(suite_test_support INTERFACE)
target_include_directories(suite_test_support INTERFACE ${CMAKE_SOURCE_DIR}/platform/testsupport)
if(SUITE_TSAN)
  set(SUITE_HANG_GUARD_SCALE 5)
elseif(SUITE_SANITIZE)
  set(SUITE_HANG_GUARD_SCALE 3)
else()
  set(SUITE_HANG_GUARD_SCALE 1)
endif()
target_compile_definitions(suite_test_support INTERFACE SUITE_HANG_GUARD_SCALE=${SUITE_HANG_GUARD_SCALE}
                           $<$<OR:$<BOOL:${SUITE_TSAN}>,$<BOOL:${SUITE_SANITIZE}>>:SUITE_SANITIZER_TREE=1>)
math(EXPR SUITE_TEST_TIMEOUT "600 * ${SUITE_HANG_GUARD_SCALE}")

# suite_library(NAME SOURCES ... PUBLIC_LIBS ... PRIVATE_LIBS ...)
# A static library; the module folder is its include root, so its headers are included by file name.
function(suite_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS} suite_warnings)
endfunction()

# suite_test(NAME SOURCES ... LIBS ... [XVFB] [LABELS ...])
# One GoogleTest executable registered with CTest. Widget tests run on the offscreen platform;
# XVFB wraps the run in xvfb-run for tests that need a real X server.
function(suite_test name)
  cmake_parse_arguments(ARG "XVFB" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock suite_warnings
                        suite_test_support)
  if(SUITE_TSAN)
    target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/cmake/TsanSerialOpenCv.cpp)
    target_link_libraries(${name} PRIVATE opencv_core)
  endif()
  if(ARG_XVFB)
    add_test(NAME ${name} COMMAND xvfb-run -a $<TARGET_FILE:${name}>)
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;SUITE_TEST_TMP=${CMAKE_BINARY_DIR}/testtmp"
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin
    TIMEOUT ${SUITE_TEST_TIMEOUT})
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
endfunction()
