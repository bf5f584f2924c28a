# The Debian packages, made with cpack from this build (package_debs, which the others
# need): their layout and dependencies with an unpacked root reading the simulator,
# lintian, the service units under systemd-analyze, and an install, a nightly run and a
# removal in a clean Debian 12 root (as root only; the root is made once with debootstrap
# and kept in /var/cache/kvelmar-test-root). Labelled "package"; not part of a quick run:
# `ctest -L package`.
find_program(KVELMAR_CPACK cpack)
find_program(KVELMAR_DPKG_DEB dpkg-deb)
find_program(KVELMAR_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(KVELMAR_CPACK AND KVELMAR_DPKG_DEB AND KVELMAR_DPKG_SHLIBDEPS)
  set(KVELMAR_DEB_DIR ${CMAKE_BINARY_DIR}/package-test)
  add_test(NAME package_debs COMMAND ${CMAKE_CURRENT_LIST_DIR}/make_debs.sh ${CMAKE_BINARY_DIR} ${KVELMAR_DEB_DIR})
  set_tests_properties(package_debs PROPERTIES LABELS package TIMEOUT 300 FIXTURES_SETUP debs)
  add_test(NAME package_deb COMMAND ${CMAKE_CURRENT_LIST_DIR}/deb_test.sh ${KVELMAR_DEB_DIR})
  add_test(NAME package_lintian COMMAND ${CMAKE_CURRENT_LIST_DIR}/lintian_test.sh ${KVELMAR_DEB_DIR})
  add_test(NAME package_units COMMAND ${CMAKE_CURRENT_LIST_DIR}/units_test.sh ${KVELMAR_DEB_DIR})
  add_test(NAME package_clean_root COMMAND ${CMAKE_CURRENT_LIST_DIR}/clean_root_test.sh ${KVELMAR_DEB_DIR})
  set_tests_properties(package_deb package_lintian package_units package_clean_root PROPERTIES
    LABELS package FIXTURES_REQUIRED debs RUN_SERIAL TRUE SKIP_RETURN_CODE 77)
  set_tests_properties(package_deb package_lintian package_units PROPERTIES TIMEOUT 300)
  # A build with the hardening flags (a release build) is checked for them.
  set_tests_properties(package_deb package_lintian PROPERTIES ENVIRONMENT "KVELMAR_HARDENING=${KVELMAR_HARDENING}")
  # The first run makes the clean root (debootstrap, some minutes) and fetches the
  # packages' dependencies; later runs reuse both.
  set_tests_properties(package_clean_root PROPERTIES TIMEOUT 1800)
endif()
