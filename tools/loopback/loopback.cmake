# The loopback sockets that the sample portal's front and the tests' raw servers share.
if(NOT TARGET kestrel_loopback_socket)
    find_package(Threads REQUIRED)
    add_library(kestrel_loopback_socket STATIC ${CMAKE_CURRENT_LIST_DIR}/socket.cpp)
    target_include_directories(kestrel_loopback_socket PUBLIC ${CMAKE_SOURCE_DIR}/tools)
endif()
