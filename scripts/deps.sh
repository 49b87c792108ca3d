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
  the Inter, DejaVu and Noto fonts, and ffmpeg (used by the format cross-check tests); and put
  Rajdhani-Medium.ttf, TitilliumWeb-Regular.ttf and Kreon-Regular.ttf with their licence texts
  (Rajdhani-OFL.txt, TitilliumWeb-OFL.txt, Kreon-OFL.txt) into ~/.cache/zorva/fonts.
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
# The UI faces of `ui_menufont` 1 to 3, which Debian does not package, come from their npm packages
# (SIL Open Font License) into a cache beside SDL3's: the packages hold the fonts as WOFF files (each
# TrueType table compressed with zlib), unpacked here once into the TrueType files they were made from.
# Every file taken from a package and every file kept is checked against its SHA-256; each font's licence
# text is kept beside it.
FONT_DIR="${ZORVA_FONT_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/zorva/fonts}"
FONTS=(
    # kept file | package | file in the package | its SHA-256 | the kept file's SHA-256
    "Rajdhani-Medium.ttf|@fontsource/rajdhani@4.5.10|files/rajdhani-all-500-normal.woff|ce56991d4e546a4ecca3563868c343f5bee916f7aa7728b7dfe96a906426dbb6|0c23f944b31149b9e2970f5d4a9b83da6482b8428a2a1ca77dfee42dbde702e1"
    "Rajdhani-OFL.txt|@fontsource/rajdhani@5.3.0|LICENSE|078e327eb00525214cdce9780cfdf156141f137f1a095bec9798f470703d7d2d|078e327eb00525214cdce9780cfdf156141f137f1a095bec9798f470703d7d2d"
    "TitilliumWeb-Regular.ttf|@fontsource/titillium-web@4.5.9|files/titillium-web-all-400-normal.woff|36ceefe173f74ad5b510980f31cd6a3ae5928aa5d84c1789bd20d97a18aceeef|5a2a1160983df92c256f3c8ab00e67b91175d8e14a0af07f77cc93bfb7a0a23b"
    "TitilliumWeb-OFL.txt|@fontsource/titillium-web@5.3.0|LICENSE|74a09413ee50672765c52b8356bc03b68b274bc926888b37bb9092c8dcba09fd|74a09413ee50672765c52b8356bc03b68b274bc926888b37bb9092c8dcba09fd"
    # Kreon's package holds the face only in per-script parts: its Latin part.
    "Kreon-Regular.ttf|@fontsource/kreon@5.3.0|files/kreon-latin-400-normal.woff|d3878e6e261eb6b2d35c648c2ce05e59e1d7ad1fb1f3efd34e7298e39c9a7374|288fdb3fea6f6bd7ecabf622123dd3098f9fa7e92be5a382d16c7393ce23d610"
    "Kreon-OFL.txt|@fontsource/kreon@5.3.0|LICENSE|4ec5109cbf7771c6d629591edd5ff8963558854e08a6c47e837c2e007183b99a|4ec5109cbf7771c6d629591edd5ff8963558854e08a6c47e837c2e007183b99a"
)
sha256_of() { sha256sum "$1" | cut -d ' ' -f 1; }
font_work=""
for entry in "${FONTS[@]}"; do
    IFS='|' read -r kept package inner inner_sha kept_sha <<<"$entry"
    if [ -f "$FONT_DIR/$kept" ] && [ "$(sha256_of "$FONT_DIR/$kept")" = "$kept_sha" ]; then continue; fi
    if ! command -v npm >/dev/null 2>&1; then
        apt_update
        say "installing npm"
        $SUDO apt-get install -y -qq --no-install-recommends npm >"$APT_LOG" 2>&1 || { tail -n 30 "$APT_LOG"; exit 1; }
    fi
    if [ -z "$font_work" ]; then
        font_work=$(mktemp -d)
        trap 'rm -rf "$font_work" "${work:-}" "$APT_LOG"' EXIT
    fi
    pack="$font_work/$(printf '%s' "$package" | tr -c 'A-Za-z0-9.\n' '_')"
    if [ ! -d "$pack" ]; then
        say "fetching $package"
        mkdir -p "$pack"
        tarball=$(cd "$pack" && npm pack --silent "$package" 2>"$pack/npm.log" | tail -n 1) || true
        if [ -z "$tarball" ] || [ ! -f "$pack/$tarball" ]; then
            cat "$pack/npm.log"
            say "could not fetch $package"
            exit 1
        fi
        tar -xzf "$pack/$tarball" -C "$pack"
    fi
    source="$pack/package/$inner"
    if [ ! -f "$source" ] || [ "$(sha256_of "$source")" != "$inner_sha" ]; then
        say "$package: $inner is missing or not the file expected (SHA-256)"
        exit 1
    fi
    mkdir -p "$FONT_DIR"
    case "$inner" in
        *.woff) python3 "$(dirname "$0")/woff_to_ttf.py" "$source" "$font_work/$kept" ;;
        *) cp "$source" "$font_work/$kept" ;;
    esac
    if [ "$(sha256_of "$font_work/$kept")" != "$kept_sha" ]; then
        say "$kept made from $package is not the file expected (SHA-256)"
        exit 1
    fi
    mv "$font_work/$kept" "$FONT_DIR/$kept"
    say "kept $kept in $FONT_DIR"
done

# The Windows cross build: MinGW-w64, Wine and the libraries built for that target.
bash "$(dirname "$0")/deps-windows.sh"
say "all dependencies present"
