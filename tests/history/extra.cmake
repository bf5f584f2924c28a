# The history tests open SQLite files and a private PostgreSQL server of their own.
find_package(SQLite3 REQUIRED)
target_link_libraries(history_history_test PRIVATE kvelmar_history SQLite::SQLite3)
# kvelmar-batch with a history runs the real program against corrector-sim.
add_dependencies(history_batch_history_test kvelmar-batch Transport corrector-sim)
target_link_libraries(history_history_rows_test PRIVATE kvelmar_history)
target_link_libraries(history_history_correctors_test PRIVATE kvelmar_history)
target_link_libraries(history_history_open_test PRIVATE kvelmar_history SQLite::SQLite3)
find_package(PostgreSQL REQUIRED)
target_link_libraries(history_history_server_test PRIVATE kvelmar_history PostgreSQL::PostgreSQL)
add_dependencies(history_batch_places_test kvelmar-batch Transport corrector-sim)
target_link_libraries(history_batch_places_test PRIVATE kvelmar_history)
