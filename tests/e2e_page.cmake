# Browser tests of the page: Node's test runner driving Debian's chromium through
# playwright-core (installed into tests/e2e/node_modules by scripts/deps).
find_program(NODE_EXECUTABLE node)
if(NODE_EXECUTABLE)
  add_test(NAME e2e_page
    COMMAND ${NODE_EXECUTABLE} --test --test-concurrency=1
      ${CMAKE_CURRENT_SOURCE_DIR}/e2e/shell.test.js
      ${CMAKE_CURRENT_SOURCE_DIR}/e2e/theme.test.js
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/e2e)
  set_tests_properties(e2e_page PROPERTIES
    ENVIRONMENT "JEV_LAUNCHER=${CMAKE_BINARY_DIR}/jev-launcher;JEV_PAGE=${CMAKE_BINARY_DIR}/generated/index.html"
    TIMEOUT 600)
endif()
