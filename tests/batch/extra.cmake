# The continuity tests run kvelmar-batch --all with the real Transport.so against corrector-sim.
add_dependencies(batch_continuity_test kvelmar-batch Transport corrector-sim)
target_link_libraries(batch_continuity_test PRIVATE kvelmar_batch)
