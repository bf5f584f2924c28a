# kvelmar-batch end to end: the real program with the real Transport.so against
# corrector-sim (one device, --all collections, killed and signalled runs, continuity).
foreach(name read_test safety_test collect_test collect_run_test continuity_test base_command_test
    journal_level_test shared_port_test summary_unwritten_test)
  add_dependencies(collector_${name} kvelmar-batch Transport corrector-sim)
endforeach()
target_link_libraries(collector_collect_test PRIVATE kvelmar_collector)
target_link_libraries(collector_continuity_test PRIVATE kvelmar_collector)
# The run tests: the lock, killed runs, what a run prints on a terminal.
target_link_libraries(collector_collect_run_test PRIVATE util)
# The private settings copy, in-process.
target_link_libraries(collector_private_config_test PRIVATE kvelmar_collector)
