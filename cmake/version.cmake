# The version, from project() alone: every program prints it for --version, and the Debian
# changelog must name the same one (scripts/package-check compares them).
configure_file(${PROJECT_SOURCE_DIR}/cmake/version.h.in ${PROJECT_BINARY_DIR}/generated/version.h
               @ONLY)
add_library(r47version INTERFACE)
target_include_directories(r47version INTERFACE ${PROJECT_BINARY_DIR}/generated)
