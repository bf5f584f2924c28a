# The Debian package, made with cpack from this build and run from an unpacked root.
# Labelled "package"; only where cpack and dpkg-deb are there. Not part of a quick run:
# `ctest -L package`.
find_program(KVELMAR_CPACK cpack)
find_program(KVELMAR_DPKG_DEB dpkg-deb)
find_program(KVELMAR_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(KVELMAR_CPACK AND KVELMAR_DPKG_DEB AND KVELMAR_DPKG_SHLIBDEPS)
  add_test(NAME package_deb COMMAND ${CMAKE_CURRENT_LIST_DIR}/deb_test.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(package_deb PROPERTIES LABELS package TIMEOUT 900 RUN_SERIAL TRUE)
endif()
