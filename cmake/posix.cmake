# The POSIX platform, the native program and the integration tests of the
# POSIX layer; included from native.cmake.

# The real platform on Linux: a part of the lowest floor that sees only the seam.
file(GLOB ORVEX_POSIX_SOURCES CONFIGURE_DEPENDS src/platform/posix/*.cpp)
orvex_include_root(ORVEX_POSIX_ROOT posix platform)
add_library(orvex_posix STATIC ${ORVEX_POSIX_SOURCES})
target_include_directories(orvex_posix PRIVATE ${ORVEX_POSIX_ROOT})
target_link_libraries(orvex_posix PUBLIC orvex_platform Threads::Threads)
target_compile_options(orvex_posix PRIVATE ${ORVEX_WARNINGS})

# The native program, named as Linux programs are.
orvex_include_root(ORVEX_POSIX_MAIN_ROOT posix-main app host background catalogue discovery exec
  core platform)
add_executable(orvex src/app/main_posix.cpp)
target_include_directories(orvex PRIVATE ${ORVEX_POSIX_MAIN_ROOT})
target_link_libraries(orvex PRIVATE orvex_app orvex_posix)
target_compile_options(orvex PRIVATE ${ORVEX_WARNINGS})

# Real children of the test binary's own making; its own main.
file(GLOB ORVEX_POSIX_TEST_SOURCES CONFIGURE_DEPENDS tests/posix/*.cpp)
if(ORVEX_POSIX_TEST_SOURCES)
  add_executable(orvex_posix_tests ${ORVEX_POSIX_TEST_SOURCES})
  target_include_directories(orvex_posix_tests PRIVATE src tests/posix)
  target_link_libraries(orvex_posix_tests PRIVATE orvex_posix GTest::gtest Threads::Threads)
  target_compile_options(orvex_posix_tests PRIVATE -Wall -Wextra -Werror)
  gtest_discover_tests(orvex_posix_tests TEST_PREFIX "Posix." DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300)
endif()
