# Windows build: the product, the controller simulator, Wine stand-ins and the
# integration tests of the Win32 layer, all static so they need nothing else.
set(ORVEX_STATIC_FLAGS -static -static-libgcc -static-libstdc++)

# The real platform: a part of the lowest floor that sees only the seam.
file(GLOB ORVEX_WIN32_SOURCES CONFIGURE_DEPENDS src/platform/win32/*.cpp)
orvex_include_root(ORVEX_WIN32_ROOT win32 platform)
add_library(orvex_win32 STATIC ${ORVEX_WIN32_SOURCES})
target_include_directories(orvex_win32 PRIVATE ${ORVEX_WIN32_ROOT})
target_link_libraries(orvex_win32 PUBLIC orvex_platform psapi pdh)
target_compile_options(orvex_win32 PRIVATE ${ORVEX_WARNINGS})

# The shipped program, stripped, its debug information in orvex.exe.debug.
orvex_include_root(ORVEX_MAIN_ROOT main app host background catalogue discovery exec core platform)
add_executable(orvex src/app/main.cpp)
target_include_directories(orvex PRIVATE ${ORVEX_MAIN_ROOT})
target_link_libraries(orvex PRIVATE orvex_app orvex_win32)
# wmain: the command line in UTF-16.
target_link_options(orvex PRIVATE ${ORVEX_STATIC_FLAGS} -municode)
target_compile_options(orvex PRIVATE ${ORVEX_WARNINGS})
orvex_strip_with_debug_link(orvex)

# Benchmark driver of the stats dump reformatter (bench/stats_reformat.sh).
add_executable(stats_reformat_run bench/driver/stats_reformat_run.cpp)
target_include_directories(stats_reformat_run PRIVATE src)
target_link_libraries(stats_reformat_run PRIVATE orvex_catalogue orvex_win32)
target_link_options(stats_reformat_run PRIVATE ${ORVEX_STATIC_FLAGS})
target_compile_options(stats_reformat_run PRIVATE ${ORVEX_WARNINGS})

# The simulator answers as rsh.exe and plink.exe from one folder on WINEPATH.
include(cmake/ctlsim.cmake)

# Wine 8's taskkill rejects /T; tests put this one first on WINEPATH.
set(ORVEX_WINE_TOOLS ${CMAKE_BINARY_DIR}/winetools)
add_executable(test_taskkill tools/wine/taskkill.cpp)
set_target_properties(test_taskkill PROPERTIES OUTPUT_NAME taskkill
  RUNTIME_OUTPUT_DIRECTORY ${ORVEX_WINE_TOOLS})
target_link_options(test_taskkill PRIVATE ${ORVEX_STATIC_FLAGS})
target_compile_options(test_taskkill PRIVATE ${ORVEX_WARNINGS})

# GoogleTest cross-built from the distribution's sources for the Win32 tests.
# win_gtest_main adds the stock main for suites that need no child modes.
add_library(win_gtest STATIC ${GTEST_SOURCE_DIR}/googletest/src/gtest-all.cc)
target_include_directories(win_gtest SYSTEM PUBLIC
  ${GTEST_SOURCE_DIR}/googletest/include ${GTEST_SOURCE_DIR}/googletest)
add_library(win_gtest_main STATIC ${GTEST_SOURCE_DIR}/googletest/src/gtest_main.cc)
target_link_libraries(win_gtest_main PUBLIC win_gtest)

file(GLOB ORVEX_WINDOWS_TEST_SOURCES CONFIGURE_DEPENDS tests/windows/*.cpp)
if(ORVEX_WINDOWS_TEST_SOURCES)
  add_executable(orvex_windows_tests ${ORVEX_WINDOWS_TEST_SOURCES})
  target_include_directories(orvex_windows_tests PRIVATE tests/windows tools/shared)
  # Own main (tests/windows/main.cpp): the binary doubles as the tests' children.
  target_include_directories(orvex_windows_tests PRIVATE src)
  target_link_libraries(orvex_windows_tests PRIVATE orvex_app orvex_win32 win_gtest)
  target_link_options(orvex_windows_tests PRIVATE ${ORVEX_STATIC_FLAGS})
  target_compile_options(orvex_windows_tests PRIVATE -Wall -Wextra -Werror)
  # The tree-kill tests need our taskkill on WINEPATH.
  add_dependencies(orvex_windows_tests test_taskkill)
  add_test(NAME wine_prefix
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/wine-prefix.sh ${CMAKE_BINARY_DIR}/wineprefix)
  set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine_prefix)
  # Shards run side by side; most of the time goes to children and Wine.
  set(ORVEX_WINDOWS_TEST_SHARDS 3)
  math(EXPR last_shard "${ORVEX_WINDOWS_TEST_SHARDS} - 1")
  foreach(shard RANGE ${last_shard})
    add_test(NAME windows_integration_${shard}
      COMMAND ${CMAKE_SOURCE_DIR}/scripts/wine-run.sh ${CMAKE_BINARY_DIR}
              $<TARGET_FILE:orvex_windows_tests>)
    set_tests_properties(windows_integration_${shard} PROPERTIES
      FIXTURES_REQUIRED wine_prefix TIMEOUT 600
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${ORVEX_WINDOWS_TEST_SHARDS};GTEST_SHARD_INDEX=${shard}")
  endforeach()
endif()

# A plink.exe that runs the real plink of the Linux host (tests/remote);
# tests put its folder first on WINEPATH.
file(GLOB PLINKBRIDGE_SOURCES CONFIGURE_DEPENDS tools/plinkbridge/*.cpp)
if(PLINKBRIDGE_SOURCES)
  add_executable(plinkbridge ${PLINKBRIDGE_SOURCES})
  set_target_properties(plinkbridge PROPERTIES OUTPUT_NAME plink
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/plinkbridge)
  target_compile_options(plinkbridge PRIVATE ${ORVEX_WARNINGS})
  target_link_options(plinkbridge PRIVATE ${ORVEX_STATIC_FLAGS})
endif()
