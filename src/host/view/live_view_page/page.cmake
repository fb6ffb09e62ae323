# The live view's browser page, built into the program: the files here become string constants.
pkg_check_modules(VNC REQUIRED IMPORTED_TARGET libvncserver)
# The WebSocket handshake's SHA-1 and base64 (Debian's nettle-dev).
pkg_check_modules(NETTLE REQUIRED IMPORTED_TARGET nettle)
target_link_libraries(r47view PUBLIC PkgConfig::VNC PkgConfig::NETTLE)
target_compile_definitions(r47view PUBLIC R47_HAVE_VIEW=1)
set(R47_VIEW_PAGE_DIR ${CMAKE_CURRENT_LIST_DIR})
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${R47_VIEW_PAGE_DIR}/index.html ${R47_VIEW_PAGE_DIR}/view.js ${R47_VIEW_PAGE_DIR}/page.cpp.in)
file(READ ${R47_VIEW_PAGE_DIR}/index.html R47_VIEW_INDEX_HTML)
file(READ ${R47_VIEW_PAGE_DIR}/view.js R47_VIEW_JS)
configure_file(${R47_VIEW_PAGE_DIR}/page.cpp.in ${PROJECT_BINARY_DIR}/generated/live_view_page.cpp
  @ONLY)
target_sources(r47view PRIVATE ${PROJECT_BINARY_DIR}/generated/live_view_page.cpp)
