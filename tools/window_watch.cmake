# r47window_watch: when the terminal's window changes and when the X server hands it a key, for
# scripts/measure. Built only where the X11 and damage extension headers are installed: the
# terminal itself never needs them.
find_package(X11 QUIET)
if(X11_FOUND AND X11_Xdamage_FOUND)
  add_executable(r47window_watch ${PROJECT_SOURCE_DIR}/tools/window_watch/window_watch.cpp)
  target_link_libraries(r47window_watch PRIVATE X11::X11 X11::Xdamage)
endif()
