# A file command is saved while the real transport polls corrector-sim.
add_dependencies(reports_files_test Transport corrector-sim)
