# r47render: the offline renderer (scenario or capture in, screenshot images out).
find_package(PNG REQUIRED)
add_executable(r47render ${PROJECT_SOURCE_DIR}/tools/render/render.cpp)
target_link_libraries(r47render PRIVATE r47core r47capture r47version PNG::PNG)
