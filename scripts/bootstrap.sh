#!/usr/bin/env bash
# Installs the build and test tools that are missing (Debian, as root).
set -euo pipefail

missing=()
command -v cmake >/dev/null 2>&1 || missing+=(cmake)
command -v g++ >/dev/null 2>&1 || missing+=(g++)
command -v make >/dev/null 2>&1 || missing+=(make)
mode=${1:-}
if [ "$mode" = --tests ]; then
  [ -f /usr/include/gtest/gtest.h ] || missing+=(libgtest-dev)
fi
# The tests run a small MPI job of the data generator; make net can run it on many hosts.
if [ "$mode" = --tests ] || [ "$mode" = --net ]; then
  [ -f /usr/lib/x86_64-linux-gnu/openmpi/include/mpi.h ] || missing+=(libopenmpi-dev)
  command -v mpirun >/dev/null 2>&1 || missing+=(openmpi-bin)
fi
# The format check holds every file to one clang-format version.
if [ "$mode" = --format ]; then
  command -v clang-format-14 >/dev/null 2>&1 || missing+=(clang-format-14)
fi
# make net plots its losses.
if [ "$mode" = --net ]; then
  command -v gnuplot >/dev/null 2>&1 || missing+=(gnuplot-nox)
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
