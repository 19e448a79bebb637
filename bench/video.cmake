# A video played for a fixed time: CPU seconds and memory of the process tree, the play window
# beside Debian's Chromium.
if(TARGET kestrel_playback AND TARGET kestrel_lookup AND TARGET kestrel_catalogue
   AND TARGET e2e_support)
    add_executable(video_bench ${CMAKE_CURRENT_LIST_DIR}/video_bench.cpp)
    target_link_libraries(video_bench PRIVATE kestrel_catalogue kestrel_lookup kestrel_playback
                                              e2e_support bench_support)
endif()
