#!/usr/bin/env bash
# Installs what the engine needs to build and test. Safe to run again and again: it only acts on what
# is missing, so a second run takes a second or two.
set -euo pipefail

SDL3_PREFIX="${ZORVA_SDL3_PREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/zorva/sdl3}"
SDL3_VERSION_WANTED="3.2"

say() { printf 'deps: %s\n' "$*"; }

if [ ! -r /etc/os-release ] || ! grep -q '^ID=debian' /etc/os-release || ! grep -q '^VERSION_CODENAME=bookworm' /etc/os-release; then
    cat <<'TXT'
deps: this script sets up Debian 12 (bookworm). On other systems install by hand:
  C++20 compiler (g++ 12 or clang 14), CMake 3.25+, Ninja, pkg-config, zlib, fmt, GoogleTest,
  Google Benchmark, the Vulkan loader and headers, glslang, SPIRV-Cross, Mesa's Vulkan drivers
  (lavapipe), SDL3 3.2 or later, utf8proc, libsndfile, FreeType, HarfBuzz, FriBidi, libpng, libjpeg,
  the Inter, DejaVu and Noto fonts, and ffmpeg (used by the format cross-check tests).
TXT
    exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

PACKAGES=(
    build-essential g++ clang cmake ninja-build pkg-config git python3
    # LLVM's linker: links the Windows build's programs (GNU ld takes many minutes on the biggest).
    lld
    zlib1g-dev libfmt-dev libgtest-dev libgmock-dev libbenchmark-dev
    libvulkan-dev vulkan-tools glslang-dev glslang-tools spirv-cross libspirv-cross-c-shared-dev
    ffmpeg
    # Test tools: a real X server for window tests, the Vulkan validation layer and SPIR-V validator,
    # clang's fuzzer and sanitizer runtimes, and the formatter that checks the sources.
    xvfb xauth vulkan-validationlayers spirv-tools libclang-rt-14-dev libfuzzer-14-dev clang-format
    # Text segmentation for console editing; music and sound decoding (Ogg Vorbis, FLAC, MP3, WAV).
    libutf8proc-dev libsndfile1-dev
    # Font outlines, shaping and bidirectional text for the UI, and the fonts embedded into it.
    libfreetype-dev libharfbuzz-dev libfribidi-dev
    fonts-inter fonts-dejavu-core fonts-dejavu-extra fonts-noto-core fonts-noto-cjk
    # Particle textures: PNG and JPEG.
    libpng-dev libjpeg62-turbo-dev
    # What SDL3's backends are built against.
    libx11-dev libxext-dev libxrandr-dev libxcursor-dev libxfixes-dev libxi-dev libxss-dev libxtst-dev
    libxkbcommon-dev libwayland-dev wayland-protocols libegl-dev libgl-dev libgles-dev libdrm-dev libgbm-dev
    libasound2-dev libpulse-dev libudev-dev libdbus-1-dev
)

APT_LOG=$(mktemp "${TMPDIR:-/tmp}/zorva-apt.XXXXXX")
trap 'rm -f "$APT_LOG"' EXIT
updated=0
apt_update() {
    if [ "$updated" -eq 0 ]; then
        say "apt-get update"
        $SUDO apt-get update -qq || say "apt-get update reported problems; going on"
        updated=1
    fi
}

missing=()
for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
if [ "${#missing[@]}" -gt 0 ]; then
    apt_update
    say "installing ${missing[*]}"
    $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >"$APT_LOG" 2>&1 || { tail -n 30 "$APT_LOG"; exit 1; }
fi

# Mesa from bookworm-backports: its CPU Vulkan device has descriptor indexing and ray queries.
BACKPORTS=/etc/apt/sources.list.d/zorva-bookworm-backports.sources
if ! grep -rqs 'bookworm-backports' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    say "enabling bookworm-backports"
    $SUDO tee "$BACKPORTS" >/dev/null <<'SRC'
Types: deb
URIs: http://deb.debian.org/debian
Suites: bookworm-backports
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
    updated=0
fi
mesa_version=$(dpkg-query -W -f='${Version}' mesa-vulkan-drivers 2>/dev/null || true)
case "$mesa_version" in
    *bpo12*) ;;
    *)
        apt_update
        say "installing mesa-vulkan-drivers from bookworm-backports"
        $SUDO apt-get install -y -qq --no-install-recommends -t bookworm-backports mesa-vulkan-drivers >"$APT_LOG" 2>&1 || { tail -n 30 "$APT_LOG"; exit 1; }
        ;;
esac

# SDL3 is not packaged for Debian 12: build the newer suite's source package once into a cache prefix.
have_sdl3() {
    pkg-config --exists "sdl3 >= 3.2.0" 2>/dev/null && return 0
    [ -f "$SDL3_PREFIX/lib/cmake/SDL3/SDL3Config.cmake" ] && return 0
    return 1
}
if ! have_sdl3; then
    TRIXIE_SRC=/etc/apt/sources.list.d/zorva-trixie-src.sources
    if [ ! -f "$TRIXIE_SRC" ]; then
        say "adding deb-src for trixie (SDL3 source package)"
        $SUDO tee "$TRIXIE_SRC" >/dev/null <<'SRC'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: trixie
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
        updated=0
    fi
    apt_update
    work=$(mktemp -d)
    trap 'rm -rf "$work" "$APT_LOG"' EXIT
    say "fetching the libsdl3 source package"
    (cd "$work" && apt-get source --download-only -qq libsdl3)
    orig=$(ls "$work"/libsdl3_${SDL3_VERSION_WANTED}*.orig.tar.* 2>/dev/null | head -n 1 || true)
    if [ -z "$orig" ]; then
        orig=$(ls "$work"/libsdl3_*.orig.tar.* | head -n 1)
    fi
    mkdir -p "$work/src"
    tar -xf "$orig" -C "$work/src" --strip-components=1
    say "building SDL3 into $SDL3_PREFIX"
    cmake -S "$work/src" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$SDL3_PREFIX" -DSDL_TESTS=OFF -DSDL_EXAMPLES=OFF -DSDL_TEST_LIBRARY=OFF \
        -DSDL_SHARED=ON -DSDL_STATIC=OFF >"$work/configure.log" 2>&1 || { tail -n 40 "$work/configure.log"; exit 1; }
    cmake --build "$work/build" >"$work/build.log" 2>&1 || { tail -n 40 "$work/build.log"; exit 1; }
    cmake --install "$work/build" >/dev/null
fi
# The Windows cross build: MinGW-w64, Wine and the libraries built for that target.
bash "$(dirname "$0")/deps-windows.sh"
say "all dependencies present"
