# The one way the reference pictures of the screen states change: build target golden_update
# renders every state and writes tests/golden/<state>.png, and the states' frames as the seeds
# of the whole-program fuzz target (fuzz/corpus/whole_program). Look at each picture it changed
# (git status) before committing it.
if(R47_TESTS)
  add_custom_target(golden_update
    COMMAND ${CMAKE_COMMAND} -E env R47_GOLDEN_UPDATE=1
            $<TARGET_FILE:r47tests> --gtest_filter=Screens/Golden.*:GoldenStates.*
    WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
    COMMENT "Writing the reference pictures of the screen states into tests/golden"
    VERBATIM)
  add_dependencies(golden_update r47tests)
endif()
