# The batch tests run kvelmar-batch with the real Transport.so against corrector-sim.
add_dependencies(reports_batch_test kvelmar-batch Transport corrector-sim)
add_dependencies(reports_batch_safety_test kvelmar-batch Transport corrector-sim)
# A file command is saved while the real transport polls corrector-sim.
add_dependencies(reports_files_test Transport corrector-sim)
