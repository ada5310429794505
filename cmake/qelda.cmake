# Helpers shared by every folder's CMakeLists: tests, fuzz targets and benchmarks.

# qelda_add_test(<name> SOURCES ... [LIBS ...] [LABELS ...])
# A GoogleTest program whose cases ctest lists one by one.
function(qelda_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} qelda_testing GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 PROPERTIES LABELS "${T_LABELS}")
endfunction()

# qelda_add_fuzzer(<name> SOURCES ... [LIBS ...] CORPUS <dir>)
# Always builds <name>_replay, a plain program that feeds every file of the corpus to the target,
# registered as a ctest test so old finds stay fixed. With QELDA_FUZZ it also builds <name>, the
# libFuzzer program.
function(qelda_add_fuzzer name)
  cmake_parse_arguments(F "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  add_executable(${name}_replay ${F_SOURCES} ${PROJECT_SOURCE_DIR}/testing/fuzz_replay_main.cpp)
  target_link_libraries(${name}_replay PRIVATE ${F_LIBS})
  add_test(NAME ${name}_replay COMMAND ${name}_replay ${F_CORPUS})
  set_tests_properties(${name}_replay PROPERTIES LABELS fuzz)
  if(QELDA_FUZZ)
    add_executable(${name} ${F_SOURCES})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name} PRIVATE ${F_LIBS})
    file(APPEND ${CMAKE_BINARY_DIR}/fuzzers.list "${name} ${F_CORPUS}\n")
  endif()
endfunction()

# qelda_add_benchmark(<name> SOURCES ... [LIBS ...])
function(qelda_add_benchmark name)
  if(NOT QELDA_BENCH)
    return()
  endif()
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main)
endfunction()
