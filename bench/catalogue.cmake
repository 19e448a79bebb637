# Category click to filled poster grid on the real main window against the in-process portal,
# beside the network's lower bound, and the peak memory of the program with its browser
# processes. A plain timing program: it needs the Qt event loop.
if(TARGET kestrel_catalogue AND TARGET sample_portal)
    add_executable(catalogue_bench ${CMAKE_CURRENT_LIST_DIR}/catalogue_bench.cpp)
    target_link_libraries(catalogue_bench PRIVATE kestrel_catalogue sample_portal)
endif()
