# The font block: font_gen turns the text-art sources in fonts/ into a C++ source that joins
# the core library. The generator runs at build time, on the build machine
# (cmake/build_machine.cmake).
r47_generator(font_gen ${PROJECT_SOURCE_DIR}/tools/font_gen.cpp)

set(R47_FONT_SOURCES
  ${PROJECT_SOURCE_DIR}/fonts/font0.txt
  ${PROJECT_SOURCE_DIR}/fonts/font1.txt
  ${PROJECT_SOURCE_DIR}/fonts/font2.txt
  ${PROJECT_SOURCE_DIR}/fonts/font3.txt)
set(R47_FONT_DATA ${PROJECT_BINARY_DIR}/generated/font_data.cpp)

add_custom_command(
  OUTPUT ${R47_FONT_DATA}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/generated
  COMMAND font_gen ${R47_FONT_DATA} ${R47_FONT_SOURCES}
  DEPENDS font_gen ${R47_FONT_SOURCES}
  COMMENT "Generating the font block from fonts/"
  VERBATIM)
target_sources(r47core PRIVATE ${R47_FONT_DATA})

# The specimen: every glyph of every font enlarged with its code, and sample lines of text
# drawn as the panel draws them, written to a PNG (or PPM by extension).
add_executable(specimen ${PROJECT_SOURCE_DIR}/tools/font_sheet.cpp)
target_link_libraries(specimen PRIVATE r47core)
