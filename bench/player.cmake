# What driving the page's video costs in time: the next episode beside a change of line.
if(TARGET kestrel_playback AND TARGET e2e_support)
    add_executable(player_bench ${CMAKE_CURRENT_LIST_DIR}/player_bench.cpp)
    target_link_libraries(player_bench PRIVATE kestrel_playback e2e_support bench_support
                                               Qt6::WebEngineWidgets)
endif()
