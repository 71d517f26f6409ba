# The release number from include/orvex/version.h, and the build's version:
# the release alone when the commit is tagged v<release>, else the release
# and the commit ("7.33_p1+g1a2b3c4"), with "-dirty" for a changed tree.
file(STRINGS ${CMAKE_SOURCE_DIR}/include/orvex/version.h ORVEX_VERSION_LINE
     REGEX "kVersion\\[\\] = \"[^\"]+\"")
string(REGEX REPLACE ".*\"([^\"]+)\".*" "\\1" ORVEX_RELEASE "${ORVEX_VERSION_LINE}")
set(ORVEX_BUILD_VERSION ${ORVEX_RELEASE})
find_package(Git QUIET)
if(GIT_FOUND AND EXISTS ${CMAKE_SOURCE_DIR}/.git)
  execute_process(COMMAND ${GIT_EXECUTABLE} describe --tags --exact-match --match v${ORVEX_RELEASE}
                  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} RESULT_VARIABLE ORVEX_TAGGED
                  OUTPUT_QUIET ERROR_QUIET)
  if(NOT ORVEX_TAGGED EQUAL 0)
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --short=7 HEAD
                    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE ORVEX_COMMIT
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    execute_process(COMMAND ${GIT_EXECUTABLE} status --porcelain --untracked-files=no
                    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE ORVEX_CHANGES
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(ORVEX_COMMIT)
      set(ORVEX_BUILD_VERSION "${ORVEX_RELEASE}+g${ORVEX_COMMIT}")
      if(ORVEX_CHANGES)
        set(ORVEX_BUILD_VERSION "${ORVEX_BUILD_VERSION}-dirty")
      endif()
    endif()
  endif()
endif()
