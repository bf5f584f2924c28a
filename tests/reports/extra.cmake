# The batch tests run kvelmar-batch with the real Transport.so against corrector-sim.
add_dependencies(reports_batch_test kvelmar-batch Transport corrector-sim)
add_dependencies(reports_batch_safety_test kvelmar-batch Transport corrector-sim)
# A file command is saved while the real transport polls corrector-sim.
add_dependencies(reports_files_test Transport corrector-sim)
# The collection tests run kvelmar-batch --all the same way.
add_dependencies(reports_collect_test kvelmar-batch Transport corrector-sim)
target_link_libraries(reports_collect_test PRIVATE kvelmar_batch)
# The run tests: the lock, killed runs, what a run prints.
add_dependencies(reports_collect_run_test kvelmar-batch Transport corrector-sim)
target_link_libraries(reports_collect_run_test PRIVATE util)
