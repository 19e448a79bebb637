# The title lookup end to end against the sample portal in-process: poster click to a complete
# episode list, and search to synopsis shown, beside the lower bound that the portal's latency
# sets for the requests each one made.
if(TARGET kestrel_lookup AND TARGET kestrel_catalogue AND TARGET sample_portal)
    add_executable(lookup_bench ${CMAKE_CURRENT_SOURCE_DIR}/lookup_bench.cpp
                                ${CMAKE_SOURCE_DIR}/tests/support/dialog_recorder.cpp)
    target_include_directories(lookup_bench PRIVATE ${CMAKE_SOURCE_DIR})
    target_link_libraries(lookup_bench PRIVATE kestrel_lookup kestrel_catalogue sample_portal bench_support
                                               kestrel_test_net_support Qt6::Test
                                               benchmark::benchmark)
endif()
