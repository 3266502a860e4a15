# The account dock and dialogs against the real launcher and the fake sign-in
# services of jev-fakes, in Debian's chromium through playwright-core.
find_program(NODE_EXECUTABLE node)
if(NODE_EXECUTABLE AND TARGET jev-fakes)
  add_test(NAME e2e_accounts
    COMMAND ${NODE_EXECUTABLE} --test --test-concurrency=1 ${CMAKE_CURRENT_SOURCE_DIR}/e2e/accounts.test.js
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/e2e)
  set_tests_properties(e2e_accounts PROPERTIES
    ENVIRONMENT "JEV_LAUNCHER=$<TARGET_FILE:jev-launcher>;JEV_FAKES=$<TARGET_FILE:jev-fakes>;JEV_WORLD=$<TARGET_FILE:jev-world>"
    TIMEOUT 600)
endif()
