#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need; only what is
# missing, so it is cheap to run every time.
set -euo pipefail

packages=(
  build-essential cmake ninja-build python3
  libfmt-dev libgtest-dev libgmock-dev libbenchmark-dev
  libgcc-12-dev
  ccache lld
  clang libclang-rt-14-dev clang-format
  mesa-vulkan-drivers libvulkan-dev vulkan-validationlayers glslang-dev glslang-tools spirv-tools
  libgl1-mesa-dri libegl-dev libgl-dev libx11-dev libsdl2-dev xvfb xauth
  libfreetype-dev fonts-liberation
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "install-deps: installing ${missing[*]}"
  sudo_cmd=()
  if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}" ||
    { "${sudo_cmd[@]}" apt-get update && "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"; }
fi
