# fetchImage against a bare libcurl loop (one reused handle) and a new connection per request;
# new TLS connections with the authorities parsed once beside parsed for each.
include(${CMAKE_SOURCE_DIR}/tests/support/net_support.cmake)
add_executable(net_bench ${CMAKE_CURRENT_SOURCE_DIR}/net_bench.cpp)
target_link_libraries(net_bench PRIVATE kestrel_net kestrel_test_net_support benchmark::benchmark)
