# Browser tests: Node's test runner driving Debian's chromium through
# playwright-core (installed into tests/e2e/node_modules by scripts/deps).
# The page suite opens the built page alone; the others run the real launcher
# against jev-fakes, which serves a world written by jev-world and the mod
# loader, sign-in and community services.
find_program(NODE_EXECUTABLE node)

function(add_e2e_test name env)
  list(TRANSFORM ARGN PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/e2e/)
  add_test(NAME ${name}
    COMMAND ${NODE_EXECUTABLE} --test --test-concurrency=1 ${ARGN}
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/e2e)
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 600)
endfunction()

if(NODE_EXECUTABLE)
  add_e2e_test(e2e_page "JEV_LAUNCHER=${CMAKE_BINARY_DIR}/jev-launcher;JEV_PAGE=${CMAKE_BINARY_DIR}/generated/index.html"
    shell.test.js theme.test.js content.test.js)
endif()
if(NODE_EXECUTABLE AND TARGET jev-fakes)
  set(world_env "JEV_LAUNCHER=$<TARGET_FILE:jev-launcher>;JEV_FAKES=$<TARGET_FILE:jev-fakes>;JEV_WORLD=$<TARGET_FILE:jev-world>")
  foreach(suite accounts account_list community loaders loader_versions modpacks outcomes screens)
    add_e2e_test(e2e_${suite} "${world_env}" ${suite}.test.js)
  endforeach()
endif()
