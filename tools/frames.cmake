# r47frames: a capture replayed on the scripted host with the receiver and the main loop watched,
# its frames counted (and matched against r47sim's flood log) exactly.
file(GLOB R47FRAMES_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tools/frames/*.cpp)
add_executable(r47frames ${R47FRAMES_SOURCES})
target_link_libraries(r47frames PRIVATE r47core r47capture)
# Its test runs the binary: the end-to-end test binary is built after it.
function(r47frames_before_tests)
  if(TARGET r47e2e)
    add_dependencies(r47e2e r47frames)
  endif()
endfunction()
cmake_language(DEFER CALL r47frames_before_tests)
