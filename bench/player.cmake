# What driving the page's video costs: the next episode beside a change of line, and the
# player script's CPU and memory beside a bare engine view.
if(TARGET kestrel_playback AND TARGET e2e_support)
    add_executable(player_bench ${CMAKE_CURRENT_LIST_DIR}/player_bench.cpp)
    target_link_libraries(player_bench PRIVATE kestrel_playback e2e_support bench_support
                                               Qt6::WebEngineWidgets)
endif()
