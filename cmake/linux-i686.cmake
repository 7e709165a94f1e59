# Cross build for 32-bit x86 Linux with Debian's g++-i686-linux-gnu, run under qemu-user:
#   cmake -S . -B build-i686 -DCMAKE_TOOLCHAIN_FILE=cmake/linux-i686.cmake -DWQ_HEADLESS=ON
# No SDL2 or GL for this target on the build machine, hence WQ_HEADLESS. Programs and
# tests built here run on the build machine through CMAKE_CROSSCOMPILING_EMULATOR: qemu-user
# runs them on a 64-bit kernel that refuses 32-bit programs itself. The float arithmetic
# (SSE2, not x87) is chosen in cmake/linux.cmake, as cmake/windows.cmake does for Windows.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(WQ_CROSS_TRIPLE i686-linux-gnu)
set(CMAKE_C_COMPILER ${WQ_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${WQ_CROSS_TRIPLE}-g++)
# qemu's default processor for 32-bit x86 ("max" in qemu 7.2) has SSE2 (and AVX2, not
# AVX-512). LD_LIBRARY_PATH keeps the programs on the cross compiler's C library: the build
# machine's /etc/ld.so.cache names its own 32-bit glibc (/lib32, from libc6-i386) when that
# is installed, and its libc.so.6 with this sysroot's ld-linux.so.2 hangs every thread start.
# -R: 3 GiB of address space for the program, as under a 32-bit kernel, not qemu's 4 GiB,
# which a test's memory limit (ulimit -v 4000000) would not leave room for.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-i386 -L /usr/${WQ_CROSS_TRIPLE} -R 0xc0000000
    -E LD_LIBRARY_PATH=/usr/${WQ_CROSS_TRIPLE}/lib)
set(CMAKE_FIND_ROOT_PATH /usr/${WQ_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
