# tovra_module(<target>
#   [DEPS <targets...>]         public link dependencies (other modules, outside libraries)
#   [PRIVATE_DEPS <targets...>] private link dependencies
#   [TEST_DEPS <targets...>]    extra dependencies of the tests, benchmarks and fuzz targets
#   [SOURCES <files...>]        sources; default: every .cpp/.c under src/ (recursively)
#   [INCLUDE_DIRS <dirs...>]    extra public include directories
#   [TESTS_ROOT <dir>]          folder holding tests/, bench/ and fuzz/; default: the module's own
#   [TESTS_SUBDIR <name>]       use tests/<name>/, bench/<name>/ and fuzz/<name>/ of that folder
#   [HEADER_ONLY])
#
# Declares one module: a static library from src/, one GoogleTest executable from tests/*.cpp
# (registered with gtest_discover_tests), one Google Benchmark executable from bench/*.cpp, and
# one libFuzzer target per fuzz/<name>_fuzz.cpp. In the normal build each fuzz target is linked
# with a replay driver and runs its stored inputs in fuzz/corpus/<name without _fuzz>/ (or
# fuzz/corpus/<name>/) as a test.
#
# Include paths: the repository root and common/editor are on every module's include path, so
# engine headers are included as "foundation/src/..." and others as "vexa/src/core/...".
function(tovra_module target)
  cmake_parse_arguments(M "HEADER_ONLY" "TESTS_ROOT;TESTS_SUBDIR"
                        "DEPS;PRIVATE_DEPS;TEST_DEPS;SOURCES;INCLUDE_DIRS" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  if(NOT M_SOURCES AND NOT M_HEADER_ONLY)
    file(GLOB_RECURSE M_SOURCES CONFIGURE_DEPENDS ${dir}/src/*.cpp ${dir}/src/*.c)
  endif()
  if(M_TESTS_ROOT)
    set(dir ${M_TESTS_ROOT})
  endif()
  set(sub "")
  if(M_TESTS_SUBDIR)
    set(sub /${M_TESTS_SUBDIR})
  endif()
  if(M_HEADER_ONLY OR NOT M_SOURCES)
    add_library(${target} INTERFACE)
    set(scope INTERFACE)
  else()
    add_library(${target} STATIC ${M_SOURCES})
    set(scope PUBLIC)
    target_link_libraries(${target} PRIVATE ${M_PRIVATE_DEPS})
  endif()
  target_include_directories(${target} ${scope} ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/common/editor
                             ${M_INCLUDE_DIRS})
  target_link_libraries(${target} ${scope} ${M_DEPS} Threads::Threads)

  # Tests
  file(GLOB test_sources CONFIGURE_DEPENDS ${dir}/tests${sub}/*.cpp)
  if(test_sources)
    add_executable(${target}_tests ${test_sources})
    target_link_libraries(${target}_tests PRIVATE ${target} ${M_TEST_DEPS} GTest::gmock GTest::gtest_main)
    target_compile_definitions(${target}_tests PRIVATE
      TOVRA_SOURCE_DIR="${CMAKE_SOURCE_DIR}" TOVRA_BINARY_DIR="${CMAKE_BINARY_DIR}"
      TOVRA_TEST_DIR="${dir}/tests${sub}")
    gtest_discover_tests(${target}_tests WORKING_DIRECTORY ${dir}/tests${sub}
                         PROPERTIES TIMEOUT 300 DISCOVERY_TIMEOUT 60)
  endif()

  # Benchmarks
  file(GLOB bench_sources CONFIGURE_DEPENDS ${dir}/bench${sub}/*.cpp)
  if(bench_sources AND TOVRA_BENCH)
    add_executable(${target}_bench ${bench_sources})
    target_link_libraries(${target}_bench PRIVATE ${target} ${M_TEST_DEPS} benchmark::benchmark_main)
    target_compile_definitions(${target}_bench PRIVATE
      TOVRA_SOURCE_DIR="${CMAKE_SOURCE_DIR}" TOVRA_BINARY_DIR="${CMAKE_BINARY_DIR}")
  endif()

  # Fuzz targets
  file(GLOB fuzz_sources CONFIGURE_DEPENDS ${dir}/fuzz${sub}/*_fuzz.cpp)
  foreach(src IN LISTS fuzz_sources)
    get_filename_component(name ${src} NAME_WE)
    set(exe ${target}_${name})
    add_executable(${exe} ${src})
    target_link_libraries(${exe} PRIVATE ${target} ${M_TEST_DEPS})
    if(TOVRA_FUZZ)
      target_link_options(${exe} PRIVATE -fsanitize=fuzzer)
    else()
      target_link_libraries(${exe} PRIVATE tovra_fuzz_replay)
      # The corpus folder is named after the target without its _fuzz suffix (or in full).
      string(REGEX REPLACE "_fuzz$" "" short ${name})
      set(corpus)
      foreach(candidate ${dir}/fuzz${sub}/corpus/${short} ${dir}/fuzz${sub}/corpus/${name})
        if(NOT corpus AND IS_DIRECTORY ${candidate})
          set(corpus ${candidate})
        endif()
      endforeach()
      add_test(NAME ${exe}.replay COMMAND ${exe} ${corpus})
      set_tests_properties(${exe}.replay PROPERTIES TIMEOUT 300)
    endif()
  endforeach()
endfunction()

# tovra_program(<target> [DEPS ...] [SOURCES ...]): an executable built from the given sources.
function(tovra_program target)
  cmake_parse_arguments(P "" "" "DEPS;SOURCES" ${ARGN})
  add_executable(${target} ${P_SOURCES})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/common/editor)
  target_link_libraries(${target} PRIVATE ${P_DEPS} Threads::Threads)
endfunction()
