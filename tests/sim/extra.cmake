# Simulator tests: the register logic in-process (linked with the simulator's core),
# and the program corrector-sim itself driven by a libmodbus master and raw peers.
if(NOT TARGET PkgConfig::LIBMODBUS)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(LIBMODBUS REQUIRED IMPORTED_TARGET libmodbus)
endif()

file(GLOB KVELMAR_SIM_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_test.cpp)
foreach(src ${KVELMAR_SIM_TESTS})
  get_filename_component(name ${src} NAME_WE)
  set(target sim_${name})
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/SimTestPeer.cpp)
  target_link_libraries(${target} PRIVATE corrector_sim_core PkgConfig::LIBMODBUS)
  add_dependencies(${target} corrector-sim)
endforeach()
