# The launcher as a player installs and runs it: where it writes, portable or
# installed, and the Debian package. Both run real windows under Xvfb as an
# ordinary user (nobody, when the tests run as root).
find_program(XVFB_RUN xvfb-run)
find_program(DPKG_DEB dpkg-deb)
if(XVFB_RUN)
  add_test(NAME install_data_dir
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/install/data_dir.sh $<TARGET_FILE:jev-launcher>)
  set_tests_properties(install_data_dir PROPERTIES TIMEOUT 300)
  if(DPKG_DEB)
    add_test(NAME install_package COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/install/package.sh ${CMAKE_BINARY_DIR})
    set_tests_properties(install_package PROPERTIES TIMEOUT 300)
  endif()
endif()
