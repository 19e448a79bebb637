# The library's reads and writes on files of 1,000 and 100,000 entries, beside the same read
# without the index and beside a bare sqlite3 loop.
add_executable(library_bench ${CMAKE_CURRENT_LIST_DIR}/library_bench.cpp)
target_link_libraries(library_bench PRIVATE kestrel_library bench_library_file benchmark::benchmark)

# The views in the program: the history's press to grid, recording a watch, the favourites check.
if(TARGET kestrel_catalogue AND TARGET kestrel_lookup AND TARGET kestrel_playback AND
   TARGET e2e_support)
    add_executable(library_views_bench ${CMAKE_CURRENT_LIST_DIR}/library_views_bench.cpp)
    target_link_libraries(library_views_bench PRIVATE kestrel_catalogue kestrel_lookup
                                                      kestrel_playback e2e_support bench_support
                                                      bench_library_file Qt6::Test)
endif()
