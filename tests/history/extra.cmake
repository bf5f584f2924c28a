# The history tests open SQLite files and a private PostgreSQL server of their own.
find_package(SQLite3 REQUIRED)
target_link_libraries(history_history_test PRIVATE kvelmar_history SQLite::SQLite3)
