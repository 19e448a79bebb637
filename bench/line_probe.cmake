# The checks of the play lines: time to every line marked and the memory they cost.
if(TARGET kestrel_playback AND TARGET e2e_support)
    add_executable(line_probe_bench ${CMAKE_CURRENT_LIST_DIR}/line_probe_bench.cpp)
    target_link_libraries(line_probe_bench PRIVATE kestrel_playback e2e_support bench_support)
endif()
