#!/usr/bin/env bash
# Installs the build and test tools that are missing (Debian, as root).
#   --tests     also what the tests need
#   --net       also what make net needs
#   --windows   the cross compiler for 64-bit Windows instead of g++, and Wine
#               to run its output
#   --format    also clang-format-14 for the format check
#   --wasm      emscripten for the WebAssembly engine (with Node.js, which
#               runs it, and the acorn module its optimiser needs)
#   --web       npm, for the analysis page's board libraries
#   --browser   Chromium, for the test that drives the page
set -euo pipefail

tests=0 net=0 windows=0 format=0 wasm=0 web=0 browser=0
for arg in "$@"; do
  case "$arg" in
    --tests) tests=1 ;;
    --net) net=1 ;;
    --windows) windows=1 ;;
    --format) format=1 ;;
    --wasm) wasm=1 ;;
    --web) web=1 ;;
    --browser) browser=1 ;;
    *) echo "bootstrap: unknown argument $arg" >&2; exit 2 ;;
  esac
done

missing=()
command -v cmake >/dev/null 2>&1 || missing+=(cmake)
command -v make >/dev/null 2>&1 || missing+=(make)
if [ $wasm -eq 1 ]; then
  command -v emcc >/dev/null 2>&1 || missing+=(emscripten)
  command -v node >/dev/null 2>&1 || missing+=(nodejs)
  [ -f /usr/share/nodejs/acorn/package.json ] || missing+=(node-acorn)
  # No prebuilt GoogleTest for WebAssembly: the build compiles its sources.
  if [ $tests -eq 1 ]; then
    [ -f /usr/src/googletest/CMakeLists.txt ] || missing+=(googletest)
  fi
elif [ $windows -eq 1 ]; then
  command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1 || missing+=(g++-mingw-w64-x86-64-posix)
  # The Windows build runs its own code generation steps under Wine too
  # (test discovery), so Wine comes with the compiler.
  [ -x /usr/lib/wine/wine64 ] || missing+=(wine64)
  command -v wine >/dev/null 2>&1 || missing+=(wine)
  # No prebuilt GoogleTest for the cross compiler: the build compiles its sources.
  if [ $tests -eq 1 ]; then
    [ -f /usr/src/googletest/CMakeLists.txt ] || missing+=(googletest)
  fi
else
  command -v g++ >/dev/null 2>&1 || missing+=(g++)
  if [ $tests -eq 1 ]; then
    [ -f /usr/include/gtest/gtest.h ] || missing+=(libgtest-dev)
  fi
  # The tests run a small MPI job of the data generator; make net can run it on many hosts.
  if [ $tests -eq 1 ] || [ $net -eq 1 ]; then
    [ -f /usr/lib/x86_64-linux-gnu/openmpi/include/mpi.h ] || missing+=(libopenmpi-dev)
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

if ! command -v apt-get >/dev/null 2>&1; then
  echo "bootstrap: missing ${missing[*]} and no apt-get to install them" >&2
  exit 1
fi
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
echo "bootstrap: installing ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}" >/dev/null
