# The real window under Xvfb: the GTK host's contract with a page of its own,
# and the launcher itself opening, drawing its page, logging and closing.
add_executable(jev-window-check ${CMAKE_CURRENT_SOURCE_DIR}/window/host_check.cpp)
target_link_libraries(jev-window-check PRIVATE jevui jevhost-gtk)
add_executable(jev-window-mouse ${CMAKE_CURRENT_SOURCE_DIR}/window/mouse_check.cpp)
target_link_libraries(jev-window-mouse PRIVATE jevui jevhost-gtk)

find_program(XVFB_RUN xvfb-run)
if(XVFB_RUN)
  add_test(NAME window_host
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/window/host_check.sh $<TARGET_FILE:jev-window-check>)
  add_test(NAME window_smoke
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/window/smoke.sh $<TARGET_FILE:jev-launcher> ${CMAKE_CURRENT_BINARY_DIR}/window-smoke)
  add_test(NAME window_mouse
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/window/mouse_check.sh $<TARGET_FILE:jev-window-mouse>)
  add_test(NAME window_page
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/window/page_check.sh $<TARGET_FILE:jev-launcher> ${CMAKE_CURRENT_BINARY_DIR}/window-page)
  set_tests_properties(window_host window_smoke window_mouse window_page PROPERTIES TIMEOUT 180)
endif()
