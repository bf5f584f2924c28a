# kvelmar-web's pieces in-process, and its server over loopback.
target_link_libraries(web_web_test PRIVATE kvelmar_web)
# The pages in a real browser: headless chromium under selenium, against a history
# collected from corrector-sim. One test, label "browser"; 77 when no browser is there.
add_executable(web_browser_check ${CMAKE_CURRENT_LIST_DIR}/browser_check.cpp)
target_link_libraries(web_browser_check PRIVATE kvelmar_test_support kvelmar_history GTest::gtest)
add_dependencies(web_browser_check kvelmar-web kvelmar-batch Transport corrector-sim)
add_test(NAME web_browser_check COMMAND web_browser_check)
set_tests_properties(web_browser_check PROPERTIES LABELS browser TIMEOUT 300 SKIP_RETURN_CODE 77)
# The spreadsheets read back from their XML; kvelmar-batch report --xlsx from a history.
target_link_libraries(web_xlsx_test PRIVATE kvelmar_web)
add_dependencies(web_xlsx_test kvelmar-batch)
