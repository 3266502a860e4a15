# How install and launch jobs end, against the real launcher and jev-fakes.
find_program(NODE_EXECUTABLE node)
if(NODE_EXECUTABLE AND TARGET jev-fakes)
  add_test(NAME e2e_outcomes
    COMMAND ${NODE_EXECUTABLE} --test --test-concurrency=1 ${CMAKE_CURRENT_SOURCE_DIR}/e2e/outcomes.test.js
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/e2e)
  set_tests_properties(e2e_outcomes PROPERTIES
    ENVIRONMENT "JEV_LAUNCHER=$<TARGET_FILE:jev-launcher>;JEV_FAKES=$<TARGET_FILE:jev-fakes>;JEV_WORLD=$<TARGET_FILE:jev-world>"
    TIMEOUT 600)
endif()
