# Cross build for ARM64 with Debian's g++-aarch64-linux-gnu, the arm64
# libraries installed beside the native ones (multiarch: libpng-dev:arm64,
# libtiff-dev:arm64, libgtest-dev:arm64; tools/install-deps.sh --cross), run
# under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
# Libraries and their CMake files are found in /usr/lib/aarch64-linux-gnu,
# the x86-64 ones never: CMake searches lib/<architecture> of each prefix.
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
# Tests and the discovery of test names run under qemu. Without -L: the
# program's own loader, /lib/ld-linux-aarch64.so.1 of libc6:arm64, finds the
# multiarch C library; -L /usr/aarch64-linux-gnu would mix in the cross
# toolchain's copy and hang a program that starts a thread.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)
