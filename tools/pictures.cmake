# The panel's pictures are painted at build time by a small program and compiled into the core
# library; `panel-images` writes the whole panel in every state as image files for a person to
# look at.
r47_generator(r47picture_painter ${PROJECT_SOURCE_DIR}/tools/picture_painter.cpp)
set(R47_PICTURES_SOURCE ${PROJECT_BINARY_DIR}/generated/gfx/pictures_data.cpp)
add_custom_command(
  OUTPUT ${R47_PICTURES_SOURCE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/generated/gfx
  COMMAND r47picture_painter ${R47_PICTURES_SOURCE}
  DEPENDS r47picture_painter
  COMMENT "Painting the panel pictures")
target_sources(r47core PRIVATE ${R47_PICTURES_SOURCE})

add_executable(r47panel_images ${PROJECT_SOURCE_DIR}/tools/picture_sheet.cpp)
target_link_libraries(r47panel_images PRIVATE r47core)

# cmake --build <build> --target panel-images: PPM files, and PNG beside them where
# ImageMagick is installed.
set(R47_PANEL_IMAGES ${PROJECT_BINARY_DIR}/panel-images)
add_custom_target(panel-images
  COMMAND ${CMAKE_COMMAND} -E make_directory ${R47_PANEL_IMAGES}
  COMMAND r47panel_images ${R47_PANEL_IMAGES}
  COMMAND sh ${PROJECT_SOURCE_DIR}/tools/ppm_to_png.sh ${R47_PANEL_IMAGES}
  DEPENDS r47panel_images
  COMMENT "Writing the panel in every state to ${R47_PANEL_IMAGES}")
