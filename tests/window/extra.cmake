# The window's commands over a session, tested without a window: they live in the window's
# library, and one of them polls corrector-sim through the real transport.
if(TARGET window_session_commands_test)
  target_link_libraries(window_session_commands_test PRIVATE kvelmar_window)
  add_dependencies(window_session_commands_test Transport corrector-sim)
endif()
