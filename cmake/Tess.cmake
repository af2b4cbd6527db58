# tess_library(NAME SOURCES ... LIBS ...): a static library of one folder group.
function(tess_library name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${T_SOURCES})
  target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}/src")
  target_link_libraries(${name} PUBLIC ${T_LIBS})
endfunction()

# tess_test(NAME SOURCES ... LIBS ... [LABELS ...]): a GoogleTest binary registered with ctest.
function(tess_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} tess_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  set(props TIMEOUT 600)
  if(T_LABELS)
    list(APPEND props LABELS "${T_LABELS}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 PROPERTIES ${props})
endfunction()

# tess_bench(NAME SOURCES ... LIBS ...): a Google Benchmark binary (built, not run by ctest) whose
# main starts the kit as the program does.
function(tess_bench name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT benchmark_FOUND)
    return()
  endif()
  add_executable(${name} ${T_SOURCES} "${CMAKE_SOURCE_DIR}/bench/support/BenchMain.cpp")
  target_link_libraries(${name} PRIVATE ${T_LIBS} tess_kit benchmark::benchmark)
  target_include_directories(${name} PRIVATE "${CMAKE_SOURCE_DIR}/bench/support")
endfunction()
