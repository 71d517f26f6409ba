# cmake -DORVEX_SOURCE_DIR=<tree> -P cmake/print_version.cmake: prints the
# build's version, as the build itself reads it.
set(CMAKE_SOURCE_DIR ${ORVEX_SOURCE_DIR})
include(${ORVEX_SOURCE_DIR}/cmake/version.cmake)
execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${ORVEX_BUILD_VERSION}")
