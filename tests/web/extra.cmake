# kvelmar-web's pieces in-process, and its server over loopback.
target_link_libraries(web_web_test PRIVATE kvelmar_web)
