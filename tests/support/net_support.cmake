# The loopback servers that the net tests, the GUI tests and the benchmarks share: a cpp-httplib
# server with handlers, a raw server for byte-exact and broken exchanges, a forward proxy, and a
# guard over the proxy variables of the environment, the tests' one wait, the TLS front
# (a test authority and nghttpx) before any of them, and a delay line that plays a network's
# round trip before any of those.
# Links no Qt.
include(${CMAKE_SOURCE_DIR}/tools/loopback/loopback.cmake)
if(NOT TARGET GTest::gtest)
    find_package(GTest REQUIRED)
endif()
# A test's scratch folder, a file read whole, a variable of the environment set for a while.
if(NOT TARGET kestrel_test_scratch)
    add_library(kestrel_test_scratch STATIC
        ${CMAKE_CURRENT_LIST_DIR}/environment_variable.cpp
        ${CMAKE_CURRENT_LIST_DIR}/test_files.cpp
    )
    target_include_directories(kestrel_test_scratch PUBLIC ${CMAKE_SOURCE_DIR})
endif()
if(NOT TARGET kestrel_test_net_support)
    add_library(kestrel_test_net_support STATIC
        ${CMAKE_CURRENT_LIST_DIR}/connection_server.cpp
        ${CMAKE_CURRENT_LIST_DIR}/delay_line.cpp
        ${CMAKE_CURRENT_LIST_DIR}/forward_proxy.cpp
        ${CMAKE_CURRENT_LIST_DIR}/loopback_server.cpp
        ${CMAKE_CURRENT_LIST_DIR}/proxy_environment.cpp
        ${CMAKE_CURRENT_LIST_DIR}/raw_server.cpp
        ${CMAKE_CURRENT_LIST_DIR}/request_log.cpp
        ${CMAKE_CURRENT_LIST_DIR}/socket_util.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tls_front.cpp
        ${CMAKE_CURRENT_LIST_DIR}/wait_until.cpp
    )
    target_include_directories(kestrel_test_net_support PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(kestrel_test_net_support PUBLIC kestrel_test_scratch kestrel_loopback_socket PkgConfig::HTTPLIB
                                                           GTest::gtest Threads::Threads)
endif()
