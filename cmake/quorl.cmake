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
  if(NOT Q_LABELS)
    set(Q_LABELS unit)
  endif()
  gtest_discover_tests(${t} PROPERTIES LABELS "${Q_LABELS}" DISCOVERY_TIMEOUT 60)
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
  add_dependencies(${t} quorl)
  gtest_discover_tests(${t} PROPERTIES LABELS process DISCOVERY_TIMEOUT 60)
endfunction()
