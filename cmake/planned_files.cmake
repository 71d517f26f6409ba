# The product's planned file names against the viewer's table: built where
# both the core's fake platform and the viewer are.
if(TARGET orvex_fake AND TARGET orvex_view_core)
  file(GLOB ORVEX_SUPPORT_SOURCES CONFIGURE_DEPENDS tests/unit/support/*.cpp)
  add_executable(orvex_planned_files_tests tests/names/planned_files_test.cpp ${ORVEX_SUPPORT_SOURCES})
  target_include_directories(orvex_planned_files_tests PRIVATE src tests/unit view/src)
  target_link_libraries(orvex_planned_files_tests PRIVATE orvex_app orvex_fake orvex_view_core
    GTest::gmock GTest::gtest_main Threads::Threads)
  target_compile_options(orvex_planned_files_tests PRIVATE -Wall -Wextra -Werror)
  gtest_discover_tests(orvex_planned_files_tests DISCOVERY_TIMEOUT 60)
endif()
