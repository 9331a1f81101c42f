# Installs the Debian packages the build and tests need, when any is missing.
# Sourced by scripts/test and scripts/run.
kelvo_packages=(cmake ninja-build g++ pkg-config googletest libgtest-dev libgmock-dev
                qt6-base-dev libgl1-mesa-dev gpsbabel libxml2-utils lrzsz clang libclang-rt-14-dev
                tzdata libtimezonemap-data)
# Only for the Windows build and its tests under Wine (scripts/test-windows).
kelvo_windows_packages=(g++-mingw-w64-x86-64-posix wine64 fonts-wine unzip dpkg-dev nsis)

kelvo_install_deps() {
  local missing=()
  local p
  for p in "${kelvo_packages[@]}" "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

kelvo_build() {
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build -j2
}
