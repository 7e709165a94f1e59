# Cross build for IBM Z Linux (s390x, big-endian) with Debian's g++-s390x-linux-gnu, run under qemu-user:
#   cmake -S . -B build-s390x -DCMAKE_TOOLCHAIN_FILE=cmake/linux-s390x.cmake -DWQ_HEADLESS=ON
# No SDL2 or GL for this target on the build machine, hence WQ_HEADLESS. Programs and
# tests built here run on the build machine through CMAKE_CROSSCOMPILING_EMULATOR.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(WQ_CROSS_TRIPLE s390x-linux-gnu)
set(CMAKE_C_COMPILER ${WQ_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${WQ_CROSS_TRIPLE}-g++)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-s390x -L /usr/${WQ_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH /usr/${WQ_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
