# Stand-in transport libraries for the binding test: a good one, one without the
# entry point, one whose CreateTransport returns null.
set(KVELMAR_STANDIN_DIR ${CMAKE_BINARY_DIR}/tests/link/standins)
foreach(kind GOOD NO_ENTRY NULL)
  string(TOLOWER ${kind} lower)
  set(target standin_transport_${lower})
  add_library(${target} MODULE ${CMAKE_CURRENT_LIST_DIR}/standin/StandinTransport.cpp)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_definitions(${target} PRIVATE STANDIN_${kind})
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${target}
    LIBRARY_OUTPUT_DIRECTORY ${KVELMAR_STANDIN_DIR})
  add_dependencies(link_transport_binding_test ${target})
endforeach()
target_compile_definitions(link_transport_binding_test PRIVATE
  KVELMAR_STANDIN_DIR="${KVELMAR_STANDIN_DIR}")

# The end-to-end link tests run the real Transport.so against corrector-sim, with the
# shared fixture.
file(GLOB KVELMAR_LINK_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_test.cpp)
foreach(src ${KVELMAR_LINK_TESTS})
  get_filename_component(name ${src} NAME_WE)
  if(name STREQUAL "transport_binding_test" OR name STREQUAL "settings_test")
    continue()
  endif()
  target_sources(link_${name} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/LinkFixture.cpp)
  add_dependencies(link_${name} Transport corrector-sim)
endforeach()
