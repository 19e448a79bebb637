# Speed of the text utilities on a generated GBK page, beside the plain library calls they
# must keep up with and the regex forms of the pattern extractions (kept with the tests).
add_executable(text_bench ${CMAKE_CURRENT_LIST_DIR}/text_bench.cpp
               ${CMAKE_SOURCE_DIR}/tests/text/pattern_oracle.cpp)
target_include_directories(text_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests/text)
target_link_libraries(text_bench PRIVATE kestrel_pages kestrel_text benchmark::benchmark ICU::uc)
