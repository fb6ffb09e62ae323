# The generators (fonts, pictures) run during the build, so they must be programs of the build
# machine. r47_generator(NAME SOURCE...) makes an executable target NAME for custom commands to
# run: in a native build an ordinary executable; in a cross build an imported one, built by the
# build machine's own compiler in a tree of its own (cmake/build-machine), since the target's
# programs cannot run here.
if(CMAKE_CROSSCOMPILING)
  include(ExternalProject)
  find_program(R47_BUILD_MACHINE_CXX NAMES c++ g++ clang++ NO_CMAKE_FIND_ROOT_PATH
               DOC "The build machine's C++ compiler, for the generators that a cross build runs")
  if(NOT R47_BUILD_MACHINE_CXX)
    message(FATAL_ERROR "A cross build needs a C++ compiler for the build machine as well "
                        "(set R47_BUILD_MACHINE_CXX)")
  endif()
endif()

function(r47_generator name)
  if(NOT CMAKE_CROSSCOMPILING)
    add_executable(${name} ${ARGN})
    return()
  endif()
  set(dir ${PROJECT_BINARY_DIR}/build-machine/${name})
  string(REPLACE ";" "|" sources "${ARGN}")
  # The target's compiler flags (from the toolchain or the environment) are not the build
  # machine's: the generators get plain optimised flags.
  ExternalProject_Add(${name}_build_machine
    SOURCE_DIR ${PROJECT_SOURCE_DIR}/cmake/build-machine
    BINARY_DIR ${dir}
    LIST_SEPARATOR |
    CMAKE_ARGS -DCMAKE_CXX_COMPILER=${R47_BUILD_MACHINE_CXX} -DCMAKE_BUILD_TYPE=Release
               -DCMAKE_CXX_FLAGS= -DCMAKE_EXE_LINKER_FLAGS= -DR47_TOOL_NAME=${name}
               -DR47_TOOL_SOURCES=${sources} -DR47_SOURCE_DIR=${PROJECT_SOURCE_DIR}
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS ${dir}/${name})
  add_executable(${name} IMPORTED GLOBAL)
  set_target_properties(${name} PROPERTIES IMPORTED_LOCATION ${dir}/${name})
  add_dependencies(${name} ${name}_build_machine)
endfunction()
