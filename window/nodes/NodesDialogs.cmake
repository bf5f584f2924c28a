# Tree images of the node base dialog (res/nodes), compiled into kvelmar_window as
# :/res/nodes/<name>.svg.
qt_add_resources(kvelmar_window nodes_dialogs_images
  PREFIX /
  BASE ${CMAKE_SOURCE_DIR}
  FILES
    ${CMAKE_SOURCE_DIR}/res/nodes/root.svg
    ${CMAKE_SOURCE_DIR}/res/nodes/root_sel.svg
    ${CMAKE_SOURCE_DIR}/res/nodes/folder_closed.svg
    ${CMAKE_SOURCE_DIR}/res/nodes/folder_open.svg
    ${CMAKE_SOURCE_DIR}/res/nodes/device.svg
    ${CMAKE_SOURCE_DIR}/res/nodes/device_sel.svg)
