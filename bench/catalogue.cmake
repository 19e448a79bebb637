# Category click to filled poster grid on the real main window against the in-process portal,
# beside the network's lower bound, and the peak memory of the program with its browser
# processes. A plain timing program: it needs the Qt event loop.
if(TARGET kestrel_catalogue AND TARGET sample_portal)
    add_executable(catalogue_bench ${CMAKE_CURRENT_LIST_DIR}/catalogue_bench.cpp)
    target_link_libraries(catalogue_bench PRIVATE kestrel_catalogue sample_portal bench_support
                                                  kestrel_test_net_support)
endif()
# Peak memory of the start-up grid with 30 giant posters beside 30 normal ones, each load in a
# process of its own.
if(TARGET kestrel_catalogue AND TARGET e2e_support)
    add_executable(poster_memory_bench ${CMAKE_CURRENT_LIST_DIR}/poster_memory_bench.cpp)
    target_link_libraries(poster_memory_bench PRIVATE kestrel_catalogue e2e_support bench_support)
endif()
