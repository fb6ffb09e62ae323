# Cross build for 32-bit ARM boards (armhf) on a Debian machine with crossbuild-essential-armhf
# and the libraries' armhf -dev packages installed beside the native ones (multiarch).
set(R47_TARGET_TRIPLET arm-linux-gnueabihf)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(R47_TARGET_EMULATOR qemu-arm-static)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
