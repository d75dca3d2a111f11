# Common compile settings and helpers for libraries and tests.

add_library(suite_warnings INTERFACE)
target_compile_options(suite_warnings INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Wno-missing-field-initializers>)

# Every tree carries line tables only (-g1): backtraces and sanitizer reports need file and line, and the
# full debug information of -g costs a quarter of the compile time. For stepping through code with the
# values of variables, configure a tree of your own with CMAKE_BUILD_TYPE=Debug.
# The sanitizer trees build at -O1; their test programs are compiled with SUITE_TEST_OPTIMIZE below.
if(CMAKE_BUILD_TYPE STREQUAL "RelWithDebInfo")
  add_compile_options(-g1)
endif()
# The compiler hands its assembly to the assembler through a pipe instead of a temporary file.
add_compile_options(-pipe)
if(SUITE_SANITIZE OR SUITE_TSAN)
  add_compile_options(-O1)
endif()

# The test programs' own sources are compiled without optimisation (-O0): the code under test keeps the
# tree's optimisation, while optimising the test code (gtest's assertions and fixtures, mostly templates)
# costs a quarter to a third of the compile time of the tests and shortens no test run noticeably. The
# ThreadSanitizer tree keeps -O1 for them, as for everything it builds, and Debug trees keep their own flags.
if(SUITE_TSAN OR NOT (CMAKE_BUILD_TYPE STREQUAL "RelWithDebInfo" OR CMAKE_BUILD_TYPE STREQUAL "Release"))
  set(SUITE_TEST_OPTIMIZE "")
else()
  set(SUITE_TEST_OPTIMIZE -O0)
endif()

# lld links the test programs in a fraction of the time of the default linker.
find_program(SUITE_LLD ld.lld)
if(SUITE_LLD AND NOT SUITE_FUZZ)
  add_link_options(-fuse-ld=lld)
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

# Compiled once and linked into every test of the ThreadSanitizer tree (an object library, so its start-up
# code is always linked in).
if(SUITE_TSAN)
  add_library(suite_tsan_serial_opencv OBJECT ${CMAKE_SOURCE_DIR}/cmake/TsanSerialOpenCv.cpp)
  target_link_libraries(suite_tsan_serial_opencv PUBLIC opencv_core)
endif()

# suite_library(NAME SOURCES ... PUBLIC_LIBS ... PRIVATE_LIBS ...)
# A static library; the module folder is its include root, so its headers are included by file name.
function(suite_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  # Sources are compiled in batches (unity build): the heavy Qt and OpenCV headers are parsed once per batch.
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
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
  if(SUITE_TEST_OPTIMIZE)
    target_compile_options(${name} PRIVATE ${SUITE_TEST_OPTIMIZE})
  endif()
  if(SUITE_TSAN)
    target_link_libraries(${name} PRIVATE suite_tsan_serial_opencv)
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
