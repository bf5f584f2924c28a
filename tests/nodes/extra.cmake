# The window's node base dialog opens a base that kvelmar-batch base import made; the
# window's tests are defined after this folder, so the dependency is added once all are known.
function(kvelmar_nodes_uitest_dependencies)
  if(TARGET nodes_imported_base_uitest)
    add_dependencies(nodes_imported_base_uitest kvelmar-batch)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL kvelmar_nodes_uitest_dependencies)
# Choosing a device from the base is a command of the window's (CSessionCommands).
if(TARGET nodes_nodebase_test)
  target_link_libraries(nodes_nodebase_test PRIVATE kvelmar_window)
endif()
