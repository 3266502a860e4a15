# The community tabs against the real launcher: the browser host, jev-fakes
# serving a world and the community services, and Debian's chromium through
# playwright-core (installed into tests/e2e/node_modules by scripts/deps).
find_program(NODE_EXECUTABLE node)
if(NODE_EXECUTABLE AND TARGET jev-fakes)
  add_test(NAME e2e_community
    COMMAND ${NODE_EXECUTABLE} --test --test-concurrency=1 ${CMAKE_CURRENT_SOURCE_DIR}/e2e/community.test.js
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/e2e)
  set_tests_properties(e2e_community PROPERTIES
    ENVIRONMENT "JEV_LAUNCHER=$<TARGET_FILE:jev-launcher>;JEV_FAKES=$<TARGET_FILE:jev-fakes>;JEV_WORLD=$<TARGET_FILE:jev-world>"
    TIMEOUT 600)
endif()
