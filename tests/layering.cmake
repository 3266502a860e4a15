# The layers kept by their includes: cmake/check_layering.cmake.
add_test(NAME layering
  COMMAND ${CMAKE_COMMAND} -DSRC=${CMAKE_SOURCE_DIR}/src -P ${CMAKE_SOURCE_DIR}/cmake/check_layering.cmake)
