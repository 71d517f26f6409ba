# The controller simulator: one program installed under the names of the two
# clients it plays (rsh.exe and plink.exe on Windows, rsh and plink here), in
# one folder that tests put first on the search path. The same sources on
# every system; only its sim_os file is the system's own.
set(ORVEX_SIM_BIN ${CMAKE_BINARY_DIR}/simbin)
file(GLOB CTLSIM_SOURCES CONFIGURE_DEPENDS tools/ctlsim/*.cpp)
list(FILTER CTLSIM_SOURCES EXCLUDE REGEX "/sim_os_[^/]*\\.cpp$")
if(CTLSIM_SOURCES)
  if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
    set(CTLSIM_OS win32)
    set(CTLSIM_SUFFIX .exe)
  else()
    set(CTLSIM_OS posix)
    set(CTLSIM_SUFFIX "")
  endif()
  add_executable(ctlsim ${CTLSIM_SOURCES} tools/ctlsim/sim_os_${CTLSIM_OS}.cpp)
  target_include_directories(ctlsim PRIVATE tools/ctlsim tools/shared)
  target_compile_options(ctlsim PRIVATE ${ORVEX_WARNINGS})
  if(ORVEX_STATIC_FLAGS)
    target_link_options(ctlsim PRIVATE ${ORVEX_STATIC_FLAGS})
  endif()
  # Copied, then renamed into place: a client still running from an earlier
  # build keeps its own file.
  set(CTLSIM_INSTALL COMMAND ${CMAKE_COMMAND} -E make_directory ${ORVEX_SIM_BIN})
  foreach(client rsh plink)
    set(installed ${ORVEX_SIM_BIN}/${client}${CTLSIM_SUFFIX})
    list(APPEND CTLSIM_INSTALL
      COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:ctlsim> ${installed}.new
      COMMAND ${CMAKE_COMMAND} -E rename ${installed}.new ${installed})
  endforeach()
  add_custom_command(TARGET ctlsim POST_BUILD ${CTLSIM_INSTALL})
endif()

# The native simulator as a Linux client, and side by side with the Windows
# one under Wine where a Windows build tree is given.
if(TARGET ctlsim AND NOT CMAKE_SYSTEM_NAME STREQUAL "Windows")
  add_test(NAME CtlsimNative.Clients
    COMMAND ${CMAKE_SOURCE_DIR}/tests/ctlsim/native_clients_test.sh ${ORVEX_SIM_BIN})
  set_tests_properties(CtlsimNative.Clients PROPERTIES TIMEOUT 300)
  if(ORVEX_WINDOWS_BUILD_DIR)
    add_test(NAME CtlsimNative.Parity
      COMMAND ${CMAKE_SOURCE_DIR}/tests/ctlsim/parity_test.sh ${ORVEX_SIM_BIN}
              ${ORVEX_WINDOWS_BUILD_DIR} ${CMAKE_SOURCE_DIR})
    set_tests_properties(CtlsimNative.Parity PROPERTIES
      FIXTURES_REQUIRED wine_prefix TIMEOUT 600 LABELS wine)
  endif()
endif()
