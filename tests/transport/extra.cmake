# Transport tests: the framing unit directly, everything else through the real
# Transport.so (loaded with the program's binding) against corrector-sim, a socat
# pty pair with a libmodbus slave, and small in-test peers.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBMODBUS REQUIRED IMPORTED_TARGET libmodbus)

file(GLOB KVELMAR_TRANSPORT_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_test.cpp)
foreach(src ${KVELMAR_TRANSPORT_TESTS})
  get_filename_component(name ${src} NAME_WE)
  set(target transport_${name})
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/TransportHarness.cpp)
  target_link_libraries(${target} PRIVATE kvelmar_transport PkgConfig::LIBMODBUS)
  add_dependencies(${target} Transport)
  if(TARGET corrector-sim)
    add_dependencies(${target} corrector-sim)
  endif()
endforeach()
