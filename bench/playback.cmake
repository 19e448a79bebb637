# What a change of play line costs in time and memory, and what a dropped search page costs
# while its "nothing found" box is held open.
if(TARGET kestrel_playback AND TARGET kestrel_lookup AND TARGET e2e_support)
    add_executable(playback_bench ${CMAKE_CURRENT_LIST_DIR}/playback_bench.cpp)
    target_link_libraries(playback_bench PRIVATE kestrel_playback kestrel_lookup e2e_support
                                                 bench_support)
endif()
