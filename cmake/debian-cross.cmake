# What a Debian multiarch cross build needs, for the triplet the including toolchain file names:
# the cross compilers, the target's pkg-config, the target's libraries under
# /usr/lib/<triplet> (the headers are shared), and qemu-user to run the target's tests here.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${R47_TARGET_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${R47_TARGET_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${R47_TARGET_TRIPLET})
set(PKG_CONFIG_EXECUTABLE ${R47_TARGET_TRIPLET}-pkg-config CACHE FILEPATH "The target's pkg-config")
find_program(R47_EMULATOR_PATH ${R47_TARGET_EMULATOR})
if(R47_EMULATOR_PATH)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${R47_EMULATOR_PATH})
endif()
