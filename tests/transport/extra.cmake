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

# The transport benchmark runs the same library and simulator; the bench folder is
# configured after this one, so its dependencies are added once everything is known.
function(kvelmar_transport_bench_dependencies)
  if(TARGET transport_bench)
    add_dependencies(transport_bench Transport corrector-sim)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL kvelmar_transport_bench_dependencies)
