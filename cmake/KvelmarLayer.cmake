# Each layer of the program is a library of its own that sees only its own folder and the
# folders of the layers it links. Its include root holds one link, to its folder; a
# library hands its root on to those that link it. So an include of a folder the layer
# table does not allow fails to compile, and a call into a layer above fails to link.
#   kvelmar_layer(TARGET FOLDER)
function(kvelmar_layer target folder)
  set(root ${CMAKE_BINARY_DIR}/layers/${target})
  get_filename_component(parent ${root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()
