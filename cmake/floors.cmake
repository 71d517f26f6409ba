# The code stands on floors; a floor may include only itself, the floors below
# it and include/orvex. Each floor is a library whose include root holds links
# to exactly those folders, so an include of a higher floor is not found.

# Warnings are errors in every build of our own code.
set(ORVEX_WARNINGS -Wall -Wextra -Wformat=2 -Wformat-security -Werror)

# The include root that sees the named floors of src/ and nothing else.
function(orvex_include_root out_var name)
  set(root ${CMAKE_BINARY_DIR}/floor-include/${name})
  file(MAKE_DIRECTORY ${root})
  foreach(floor IN LISTS ARGN)
    if(NOT EXISTS ${root}/${floor})
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/${floor} ${root}/${floor} SYMBOLIC)
    endif()
  endforeach()
  set(${out_var} ${root} PARENT_SCOPE)
endfunction()

# orvex_floor(<floor> [BELOW <floors under it>...]): the library orvex_<floor>
# of src/<floor>/*.cpp, linked to the floors under it.
function(orvex_floor floor)
  cmake_parse_arguments(ARG "" "" "BELOW" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${floor}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/main(_posix)?\\.cpp$")
  orvex_include_root(root ${floor} ${floor} ${ARG_BELOW})
  add_library(orvex_${floor} STATIC ${sources})
  target_include_directories(orvex_${floor} PUBLIC ${CMAKE_SOURCE_DIR}/include PRIVATE ${root})
  target_compile_options(orvex_${floor} PRIVATE ${ORVEX_WARNINGS})
  foreach(lower IN LISTS ARG_BELOW)
    target_link_libraries(orvex_${floor} PUBLIC orvex_${lower})
  endforeach()
endfunction()
