# fetchImage against a bare libcurl loop (one reused handle) and a new connection per request.
add_executable(net_bench
    ${CMAKE_CURRENT_SOURCE_DIR}/net_bench.cpp
    ${CMAKE_SOURCE_DIR}/tests/net/loopback_server.cpp
)
target_include_directories(net_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(net_bench PRIVATE kestrel_net PkgConfig::HTTPLIB benchmark::benchmark)
