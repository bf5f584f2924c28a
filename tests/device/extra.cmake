# The request layer's end-to-end test runs the real Transport.so against corrector-sim.
add_dependencies(device_modbus_sim_test Transport corrector-sim)
