# r47sim: the controller's end of the line (pty or tty), built on the core library's field-name
# encoder, scenario language and capture format.
file(GLOB R47SIM_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tools/r47sim/*.cpp)
add_executable(r47sim ${R47SIM_SOURCES})
target_link_libraries(r47sim PRIVATE r47core r47version)
