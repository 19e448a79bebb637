# Speed of the text utilities on a generated GBK page, beside the plain library calls they
# must keep up with.
add_executable(text_bench ${CMAKE_CURRENT_LIST_DIR}/text_bench.cpp)
target_link_libraries(text_bench PRIVATE kestrel_text benchmark::benchmark ICU::uc)
