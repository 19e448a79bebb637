# Matching time per request with EasyList and EasyPrivacy loaded, beside a plain loop over every
# filter; the lists' parse time and memory.
add_executable(filters_bench ${CMAKE_CURRENT_LIST_DIR}/filters_bench.cpp)
target_link_libraries(filters_bench PRIVATE kestrel_filters)
target_compile_definitions(filters_bench PRIVATE
    KESTREL_SYSTEM_FILTER_DIR="${KESTREL_SYSTEM_FILTER_DIR}")
