# Native build: the core with the fake platform, unit tests, benchmarks and
# the end-to-end tests that drive the Windows build under Wine.
find_package(Threads REQUIRED)
find_package(GTest REQUIRED)
include(GoogleTest)

file(GLOB ORVEX_FAKE_SOURCES CONFIGURE_DEPENDS src/platform/fake/*.cpp)
orvex_include_root(ORVEX_FAKE_ROOT fake platform)
add_library(orvex_fake STATIC ${ORVEX_FAKE_SOURCES})
target_include_directories(orvex_fake PRIVATE ${ORVEX_FAKE_ROOT})
target_link_libraries(orvex_fake PUBLIC orvex_platform)
target_compile_options(orvex_fake PRIVATE ${ORVEX_WARNINGS})

include(cmake/posix.cmake)

file(GLOB ORVEX_UNIT_SOURCES CONFIGURE_DEPENDS tests/unit/*.cpp tests/unit/support/*.cpp)
add_executable(orvex_unit_tests ${ORVEX_UNIT_SOURCES})
target_include_directories(orvex_unit_tests PRIVATE src tests/unit)
# The POSIX client search needs no process of its own: tested here on real folders.
target_sources(orvex_unit_tests PRIVATE src/platform/posix/program_search.cpp)
target_link_libraries(orvex_unit_tests PRIVATE orvex_app orvex_fake GTest::gmock GTest::gtest_main Threads::Threads)
target_compile_options(orvex_unit_tests PRIVATE -Wall -Wextra -Werror)
gtest_discover_tests(orvex_unit_tests DISCOVERY_TIMEOUT 60)

# The stats dump reformatter once more with its portable paths alone, which
# a build for a processor with vectors never compiles: its tests run on both.
file(GLOB ORVEX_SUPPORT_SOURCES CONFIGURE_DEPENDS tests/unit/support/*.cpp)
add_executable(orvex_portable_dump_tests src/catalogue/stats_dump_reformatter.cpp
  tests/unit/stats_dump_reformatter_test.cpp ${ORVEX_SUPPORT_SOURCES})
target_compile_definitions(orvex_portable_dump_tests PRIVATE ORVEX_PORTABLE_DUMP)
target_include_directories(orvex_portable_dump_tests PRIVATE src tests/unit)
target_link_libraries(orvex_portable_dump_tests PRIVATE orvex_app orvex_fake GTest::gmock GTest::gtest_main Threads::Threads)
target_compile_options(orvex_portable_dump_tests PRIVATE -Wall -Wextra -Werror)
gtest_discover_tests(orvex_portable_dump_tests TEST_PREFIX "Portable." DISCOVERY_TIMEOUT 60)

# The controller simulator as rsh and plink in simbin/.
include(cmake/ctlsim.cmake)

set(ORVEX_WINDOWS_BUILD_DIR "" CACHE PATH "Windows build tree whose orvex.exe the end-to-end tests run")
if(ORVEX_WINDOWS_BUILD_DIR)
  file(GLOB ORVEX_E2E_SOURCES CONFIGURE_DEPENDS tests/e2e/*.cpp)
  add_executable(orvex_e2e_tests ${ORVEX_E2E_SOURCES})
  target_include_directories(orvex_e2e_tests PRIVATE tests/e2e tools/shared)
  target_compile_definitions(orvex_e2e_tests PRIVATE
    ORVEX_WINDOWS_BUILD_DIR="${ORVEX_WINDOWS_BUILD_DIR}"
    ORVEX_NATIVE_BUILD_DIR="${CMAKE_BINARY_DIR}"
    ORVEX_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  target_link_libraries(orvex_e2e_tests PRIVATE GTest::gmock GTest::gtest_main Threads::Threads)
  target_compile_options(orvex_e2e_tests PRIVATE -Wall -Wextra -Werror)
  # The harness ends a hung run itself, after limits a slow host stretches;
  # ctest's own limit is the last resort behind them. Label wine: the tests
  # that start Wine programs, the only ones scripts/test.sh runs again.
  gtest_discover_tests(orvex_e2e_tests DISCOVERY_TIMEOUT 60
    PROPERTIES FIXTURES_REQUIRED wine_prefix TIMEOUT 1800 LABELS wine)
  add_test(NAME wine_prefix_e2e
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/wine-prefix.sh ${ORVEX_WINDOWS_BUILD_DIR}/wineprefix)
  set_tests_properties(wine_prefix_e2e PROPERTIES FIXTURES_SETUP wine_prefix LABELS wine)
  # The same tests against the native program and simulator, when this tree
  # builds both (known only once every folder is read): label native, never
  # run again, no Wine.
  function(orvex_register_native_e2e)
    if(TARGET orvex AND TARGET ctlsim)
      # The test of both builds' reports runs in the Wine tier.
      target_compile_definitions(orvex_e2e_tests PRIVATE ORVEX_NATIVE_PROGRAM_BUILT=1)
      gtest_discover_tests(orvex_e2e_tests DISCOVERY_TIMEOUT 60 TEST_PREFIX "native."
        PROPERTIES ENVIRONMENT "ORVEX_E2E_TIER=native" TIMEOUT 1800 LABELS native)
    endif()
  endfunction()
  cmake_language(DEFER CALL orvex_register_native_e2e)
endif()

# Benchmark driver of the stats dump reformatter (bench/stats_reformat.sh).
add_executable(stats_reformat_run bench/driver/stats_reformat_run.cpp)
target_include_directories(stats_reformat_run PRIVATE src)
target_link_libraries(stats_reformat_run PRIVATE orvex_catalogue orvex_fake Threads::Threads)
target_compile_options(stats_reformat_run PRIVATE ${ORVEX_WARNINGS})

find_package(benchmark QUIET)
if(benchmark_FOUND)
  file(GLOB ORVEX_BENCH_SOURCES CONFIGURE_DEPENDS bench/*.cpp)
  if(ORVEX_BENCH_SOURCES)
    add_executable(orvex_bench ${ORVEX_BENCH_SOURCES})
    target_include_directories(orvex_bench PRIVATE src)
    target_link_libraries(orvex_bench PRIVATE orvex_app orvex_fake benchmark::benchmark_main)
  endif()
endif()
