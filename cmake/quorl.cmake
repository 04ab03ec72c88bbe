# quorl_library(<name> [OBJECT] [DEPS <targets>...])
# Sources are every .cpp under <dir>/src; includes are written from the
# repository root.
function(quorl_library name)
  cmake_parse_arguments(Q "OBJECT" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  if(Q_OBJECT)
    add_library(${name} OBJECT ${srcs})
  else()
    add_library(${name} STATIC ${srcs})
  endif()
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${Q_DEPS})
endfunction()

# quorl_test_pch(<test target>)
# GoogleTest and fmt dominate the tests' parse time: one object library
# precompiles them once, and every test binary reuses its header, so no test
# waits for another test binary. GCC rejects a reused header only for macros
# the header itself reads, so the per-binary paths (QUORL_EXE,
# QUORL_SOURCE_DIR) do not stand in the way; -Werror=invalid-pch turns any
# other mismatch into a build error rather than a quiet slow build.
function(quorl_test_pch t)
  if(NOT TARGET quorl_test_pch)
    add_library(quorl_test_pch OBJECT ${PROJECT_SOURCE_DIR}/tests/support/test_pch.cpp)
    target_link_libraries(quorl_test_pch PRIVATE GTest::gtest GTest::gmock fmt::fmt)
    # Compiled as the test executables are (-fPIE, not a library's -fPIC).
    set_target_properties(quorl_test_pch PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    target_compile_options(quorl_test_pch PRIVATE -fPIE -Werror=invalid-pch)
    target_precompile_headers(quorl_test_pch PRIVATE
      <gtest/gtest.h> <gmock/gmock.h> <fmt/format.h>
      <algorithm> <array> <cstdint> <cstring> <filesystem> <optional> <string> <string_view> <vector>)
  endif()
  target_compile_options(${t} PRIVATE -Werror=invalid-pch)
  target_precompile_headers(${t} REUSE_FROM quorl_test_pch)
endfunction()

# quorl_tests(<library> [DEPS <targets>...] [LABELS <labels>...])
# One GoogleTest binary per library from <dir>/tests/*.cpp.
# Process tests (tests/process/*.cpp) run the quorl executable: see
# quorl_process_tests. Every test binary links the shared helpers of
# tests/support/ (quorl_test_support).
function(quorl_tests lib)
  cmake_parse_arguments(Q "" "" "DEPS;LABELS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(NOT srcs)
    return()
  endif()
  set(t ${lib}_tests)
  add_executable(${t} ${srcs})
  target_link_libraries(${t} PRIVATE ${lib} ${Q_DEPS} quorl_alloc quorl_test_support GTest::gtest GTest::gtest_main
                                     GTest::gmock)
  quorl_test_pch(${t})
  if(NOT Q_LABELS)
    set(Q_LABELS unit)
  endif()
  gtest_discover_tests(${t} PROPERTIES LABELS "${Q_LABELS}" DISCOVERY_TIMEOUT 60)
endfunction()

# quorl_realtime_tests(<library> [DEPS <targets>...])
# Tests that measure real time (audio devices, mixer threads): a binary of
# their own whose tests run alone, so other tests' load cannot starve them.
function(quorl_realtime_tests lib)
  cmake_parse_arguments(Q "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/realtime/*.cpp)
  if(NOT srcs)
    return()
  endif()
  set(t ${lib}_realtime_tests)
  add_executable(${t} ${srcs})
  target_link_libraries(${t} PRIVATE ${lib} ${Q_DEPS} quorl_alloc quorl_test_support GTest::gtest GTest::gtest_main
                                     GTest::gmock)
  quorl_test_pch(${t})
  gtest_discover_tests(${t} PROPERTIES LABELS realtime RUN_SERIAL TRUE DISCOVERY_TIMEOUT 60)
endfunction()

# quorl_process_tests(<library> [DEPS <targets>...])
# Tests that run the quorl executable; they find it through QUORL_EXE.
function(quorl_process_tests lib)
  cmake_parse_arguments(Q "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/process/*.cpp)
  if(NOT srcs)
    return()
  endif()
  set(t ${lib}_process_tests)
  add_executable(${t} ${srcs})
  target_link_libraries(${t} PRIVATE ${lib} ${Q_DEPS} quorl_alloc quorl_test_support GTest::gtest GTest::gtest_main
                                     GTest::gmock)
  target_compile_definitions(${t} PRIVATE QUORL_EXE="$<TARGET_FILE:quorl>")
  quorl_test_pch(${t})
  add_dependencies(${t} quorl)
  gtest_discover_tests(${t} PROPERTIES LABELS process DISCOVERY_TIMEOUT 60)
endfunction()

# quorl_generate(<target> SCRIPT <gen_x.py> [OUTPUTS <files...>] [LISTED]
#                [CHUNKS <prefix> <n>] [DATA <inputs...>] [ARGS <args...>] COMMENT <text>)
# Runs tools/<script> at build time into <build>/gen (never committed), adds
# its outputs to <target> and the folder to its includes, and registers the
# generator's own test tools/<script stem>_test.py when there is one.
# With LISTED the generator names its outputs itself (`<script>
# --list-outputs <args>`, run at configure time); a change of the script or
# of a DATA file then configures again, so the list follows the data.
# The generator rewrites only outputs whose text changed; Ninja restats the
# outputs, so only users of a changed file rebuild.
function(quorl_generate target)
  cmake_parse_arguments(G "LISTED" "SCRIPT;COMMENT" "OUTPUTS;CHUNKS;DATA;ARGS" ${ARGN})
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/gen)
  set(script ${PROJECT_SOURCE_DIR}/tools/${G_SCRIPT})
  set(common ${PROJECT_SOURCE_DIR}/tools/gen_common.py)
  if(G_LISTED)
    execute_process(
      COMMAND ${Python3_EXECUTABLE} ${script} --list-outputs ${G_ARGS}
      OUTPUT_VARIABLE listed
      ERROR_VARIABLE listed_error
      RESULT_VARIABLE listed_status)
    if(NOT listed_status EQUAL 0)
      message(FATAL_ERROR "${G_SCRIPT} --list-outputs failed: ${listed_error}")
    endif()
    string(STRIP "${listed}" listed)
    string(REPLACE "\n" ";" listed "${listed}")
    list(APPEND G_OUTPUTS ${listed})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${script} ${common} ${G_DATA})
  endif()
  list(TRANSFORM G_OUTPUTS PREPEND ${dir}/ OUTPUT_VARIABLE outputs)
  set(chunk_args)
  if(G_CHUNKS)
    list(GET G_CHUNKS 0 prefix)
    list(GET G_CHUNKS 1 count)
    math(EXPR last "${count} - 1")
    foreach(k RANGE ${last})
      list(APPEND outputs ${dir}/${prefix}_${k}.cpp)
    endforeach()
    set(chunk_args --chunks ${count})
  endif()
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND ${Python3_EXECUTABLE} ${script} --out ${dir} ${chunk_args} ${G_ARGS}
    DEPENDS ${script} ${common} ${G_DATA}
    COMMENT "${G_COMMENT}"
    VERBATIM)
  target_sources(${target} PRIVATE ${outputs})
  target_include_directories(${target} PUBLIC ${dir})
  get_filename_component(stem ${G_SCRIPT} NAME_WE)
  if(EXISTS ${PROJECT_SOURCE_DIR}/tools/${stem}_test.py)
    add_test(NAME ${stem}_rejects_bad_data COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/${stem}_test.py)
    set_tests_properties(${stem}_rejects_bad_data PROPERTIES LABELS unit)
  endif()
endfunction()
