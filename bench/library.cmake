# The library's reads and writes on files of 1,000 and 100,000 entries, beside the same read
# without the index and beside a bare sqlite3 loop.
add_executable(library_bench ${CMAKE_CURRENT_LIST_DIR}/library_bench.cpp)
target_link_libraries(library_bench PRIVATE kestrel_library benchmark::benchmark)
