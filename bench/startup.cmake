# Start-up of the real executable as a new process beside a bare Qt window, and the memory of
# its process tree at the grid, after a search and with the play window open.
if(TARGET kestrel AND TARGET kestrel_playback AND TARGET kestrel_lookup AND TARGET e2e_support)
    add_executable(bare_window ${CMAKE_CURRENT_LIST_DIR}/bare_window.cpp)
    target_link_libraries(bare_window PRIVATE Qt6::Widgets)
    add_executable(startup_bench ${CMAKE_CURRENT_LIST_DIR}/startup_bench.cpp)
    target_link_libraries(startup_bench PRIVATE kestrel_catalogue kestrel_lookup kestrel_playback
                                                e2e_support bench_support bench_library_file Qt6::Test)
    target_compile_definitions(startup_bench PRIVATE
        KESTREL_EXE="$<TARGET_FILE:kestrel>"
        KESTREL_BARE_WINDOW_EXE="$<TARGET_FILE:bare_window>")
    add_dependencies(startup_bench kestrel bare_window)
endif()
