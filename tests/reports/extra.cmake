# A file command is saved while the real transport polls corrector-sim.
add_dependencies(reports_files_test Transport corrector-sim)
# The archive report and the file commands are the window's (CSessionCommands).
foreach(target reports_archive_dialog_test reports_files_test)
  if(TARGET ${target})
    target_link_libraries(${target} PRIVATE kvelmar_window)
  endif()
endforeach()
