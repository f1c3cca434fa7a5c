#!/usr/bin/env bash
# Installs the build and test tools that are missing (Debian, as root; as
# another user through sudo). Without a way to install, it names what is
# missing and stops.
#   --tests          also what the tests need
#   --net            also what make net needs
#   --windows        the cross compiler for 64-bit Windows instead of g++, and
#                    Wine to run its output
#   --arm64          the cross compiler for AArch64 Linux instead of g++, and
#                    qemu's user-mode emulator to run its output
#   --wasm           emscripten for the WebAssembly engine (with Node.js, which
#                    runs it, and the acorn module its optimiser needs)
#   --web            npm, for the analysis page's board libraries
#   --browser        Chromium, for the test that drives the page
#   --format         also clang-format-14 for the format check
#   --compiler NAME  the C++ compiler the build uses instead of g++
set -euo pipefail

tests=0 net=0 windows=0 arm64=0 wasm=0 web=0 browser=0 format=0 compiler=g++
while [ $# -gt 0 ]; do
  case "$1" in
    --tests) tests=1 ;;
    --net) net=1 ;;
    --windows) windows=1 ;;
    --arm64) arm64=1 ;;
    --format) format=1 ;;
    --wasm) wasm=1 ;;
    --web) web=1 ;;
    --browser) browser=1 ;;
    --compiler) compiler=${2:?bootstrap: --compiler needs a name}; shift ;;
    *) echo "bootstrap: unknown argument $1" >&2; exit 2 ;;
  esac
  shift
done

missing=()
command -v cmake >/dev/null 2>&1 || missing+=(cmake)
command -v make >/dev/null 2>&1 || missing+=(make)
# No prebuilt GoogleTest for a cross compiler: the build compiles its sources.
need_gtest_sources() {
  if [ $tests -eq 1 ]; then
    [ -f /usr/src/googletest/CMakeLists.txt ] || missing+=(googletest)
  fi
}
if [ $wasm -eq 1 ]; then
  command -v emcc >/dev/null 2>&1 || missing+=(emscripten)
  command -v node >/dev/null 2>&1 || missing+=(nodejs)
  [ -f /usr/share/nodejs/acorn/package.json ] || missing+=(node-acorn)
  need_gtest_sources
elif [ $windows -eq 1 ]; then
  command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1 || missing+=(g++-mingw-w64-x86-64-posix)
  # The Windows build runs its own code generation steps under Wine too
  # (test discovery), so Wine comes with the compiler.
  [ -x /usr/lib/wine/wine64 ] || missing+=(wine64)
  command -v wine >/dev/null 2>&1 || missing+=(wine)
  need_gtest_sources
elif [ $arm64 -eq 1 ]; then
  command -v aarch64-linux-gnu-g++ >/dev/null 2>&1 || missing+=(g++-aarch64-linux-gnu)
  # Test discovery and the tests run the AArch64 programs under emulation.
  if ! command -v qemu-aarch64 >/dev/null 2>&1 && ! command -v qemu-aarch64-static >/dev/null 2>&1; then
    missing+=(qemu-user)
  fi
  need_gtest_sources
else
  if ! command -v "$compiler" >/dev/null 2>&1; then
    if [ "$compiler" != g++ ]; then
      echo "bootstrap: the compiler $compiler (CXX) was not found" >&2
      exit 1
    fi
    missing+=(g++)
  fi
  if [ $tests -eq 1 ]; then
    [ -f /usr/include/gtest/gtest.h ] || missing+=(libgtest-dev)
  fi
  # The tests run a small MPI job of the data generator; make net can run it on many hosts.
  if [ $tests -eq 1 ] || [ $net -eq 1 ]; then
    multiarch=$(uname -m)-linux-gnu
    [ -f "/usr/lib/$multiarch/openmpi/include/mpi.h" ] || missing+=(libopenmpi-dev)
    command -v mpirun >/dev/null 2>&1 || missing+=(openmpi-bin)
  fi
  # make net plots its losses.
  if [ $net -eq 1 ]; then
    command -v gnuplot >/dev/null 2>&1 || missing+=(gnuplot-nox)
  fi
fi
if [ $web -eq 1 ]; then
  command -v npm >/dev/null 2>&1 || missing+=(npm)
fi
if [ $browser -eq 1 ]; then
  command -v chromium >/dev/null 2>&1 || missing+=(chromium)
fi
# The format check holds every file to one clang-format version.
if [ $format -eq 1 ]; then
  command -v clang-format-14 >/dev/null 2>&1 || missing+=(clang-format-14)
fi

[ ${#missing[@]} -eq 0 ] && exit 0

cannot_install() {
  echo "bootstrap: missing ${missing[*]}, and $1." >&2
  echo "bootstrap: install what is missing (on Debian or Ubuntu, as root: apt-get install ${missing[*]})," \
    "or run this make command as root, then run it again." >&2
  exit 1
}

command -v apt-get >/dev/null 2>&1 || cannot_install "there is no apt-get to install them"
SUDO=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null 2>&1 || cannot_install "this user is not root and there is no sudo"
  # Without a terminal to ask for a password on, sudo must not need one.
  if [ ! -t 0 ] && ! sudo -n true 2>/dev/null; then
    cannot_install "sudo needs a password, which cannot be asked for without a terminal"
  fi
  SUDO=(sudo)
fi
echo "bootstrap: installing ${missing[*]}"
"${SUDO[@]}" apt-get update -qq
"${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
