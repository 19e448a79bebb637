# The advertisement-heavy parsing page in the play browser with blocking on and off, in turns.
if(TARGET kestrel_playback AND TARGET e2e_support)
    add_executable(ad_page_bench ${CMAKE_CURRENT_LIST_DIR}/ad_page_bench.cpp
                   ${CMAKE_SOURCE_DIR}/tests/playback/play_window_driver.cpp)
    target_link_libraries(ad_page_bench PRIVATE kestrel_playback e2e_support Qt6::Test)
endif()
