#!/usr/bin/env bash
# Installs what the Windows x86-64 build needs on Debian 12: the MinGW-w64 cross compiler (POSIX
# threads), Wine to run the tests, MinGW zlib, and fmt, GoogleTest, Google Benchmark, SDL3, libsndfile,
# utf8proc, libpng, libjpeg-turbo, FreeType, HarfBuzz, FriBidi, glslang and SPIRV-Cross built from Debian's
# source packages for the MinGW target into a cache prefix, with an import library for the Vulkan loader.
# Like deps.sh, it only acts on what is missing, so a second run takes a second or two. The library builds
# run ZORVA_DEPS_JOBS compile jobs at once (default: one per processor).
set -euo pipefail

PREFIX="${ZORVA_MINGW_PREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/zorva/mingw64}"
JOBS="${ZORVA_DEPS_JOBS:-$(nproc)}"
HERE="$(cd "$(dirname "$0")" && pwd)"
TOOLCHAIN="$HERE/../cmake/mingw-w64.cmake"

say() { printf 'deps-windows: %s\n' "$*"; }

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

APT_LOG=$(mktemp "${TMPDIR:-/tmp}/zorva-apt.XXXXXX")
work=$(mktemp -d)
trap 'rm -rf "$work" "$APT_LOG"' EXIT

PACKAGES=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix wine64 libz-mingw-w64-dev dpkg-dev)
missing=()
for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
updated=0
apt_update() {
    if [ "$updated" -eq 0 ]; then
        say "apt-get update"
        $SUDO apt-get update -qq || say "apt-get update reported problems; going on"
        updated=1
    fi
}
if [ "${#missing[@]}" -gt 0 ]; then
    apt_update
    say "installing ${missing[*]}"
    $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >"$APT_LOG" 2>&1 || { tail -n 30 "$APT_LOG"; exit 1; }
fi

# Source packages: fmt, GoogleTest and Google Benchmark from bookworm; SDL3 from trixie (deps.sh adds
# that entry for the Linux build of SDL3 already).
BOOKWORM_SRC=/etc/apt/sources.list.d/zorva-bookworm-src.sources
if [ ! -f "$BOOKWORM_SRC" ]; then
    say "adding deb-src for bookworm"
    $SUDO tee "$BOOKWORM_SRC" >/dev/null <<'SRC'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
    updated=0
fi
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

# build <name> <source package> <marker file under the prefix> [--source-subdir DIR] <cmake options...>
build() {
    local name=$1 pkg=$2 marker=$3 subdir="" opts=()
    shift 3
    while [ $# -gt 0 ]; do
        if [ "$1" = "--source-subdir" ]; then subdir=$2; shift 2; else opts+=("$1"); shift; fi
    done
    if [ -e "$PREFIX/$marker" ]; then return 0; fi
    apt_update
    say "fetching the $pkg source package"
    mkdir -p "$work/$name"
    (cd "$work/$name" && apt-get source --download-only -qq "$pkg" >/dev/null 2>&1) || {
        say "could not fetch the source package $pkg"
        exit 1
    }
    local orig
    orig=$(ls "$work/$name"/*.orig.tar.* | head -n 1)
    mkdir -p "$work/$name/src"
    tar -xf "$orig" -C "$work/$name/src" --strip-components=1
    say "building $name for Windows into $PREFIX"
    cmake -S "$work/$name/src/$subdir" -B "$work/$name/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_PREFIX_PATH="$PREFIX" \
        "${opts[@]}" >"$work/$name/configure.log" 2>&1 || { tail -n 40 "$work/$name/configure.log"; exit 1; }
    cmake --build "$work/$name/build" -j "$JOBS" >"$work/$name/build.log" 2>&1 || {
        tail -n 40 "$work/$name/build.log"
        exit 1
    }
    cmake --install "$work/$name/build" >/dev/null
}

build fmt fmtlib lib/cmake/fmt/fmt-config.cmake -DFMT_TEST=OFF -DFMT_DOC=OFF
build googletest googletest lib/cmake/GTest/GTestConfig.cmake -DBUILD_GMOCK=ON -Dgtest_disable_pthreads=OFF
build benchmark benchmark lib/cmake/benchmark/benchmarkConfig.cmake -DBENCHMARK_ENABLE_TESTING=OFF \
    -DBENCHMARK_ENABLE_GTEST_TESTS=OFF -DBENCHMARK_ENABLE_WERROR=OFF -DBENCHMARK_ENABLE_LTO=OFF
build sdl3 libsdl3 lib/cmake/SDL3/SDL3Config.cmake -DSDL_TESTS=OFF -DSDL_EXAMPLES=OFF -DSDL_TEST_LIBRARY=OFF \
    -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_RENDER_D3D=OFF -DSDL_RENDER_D3D11=OFF \
    -DSDL_RENDER_D3D12=OFF -DSDL_GPU=OFF
# Music decoding: libsndfile with Ogg Vorbis, FLAC and MP3, as the Linux build has it.
build ogg libogg lib/cmake/Ogg/OggConfig.cmake -DBUILD_SHARED_LIBS=OFF -DINSTALL_DOCS=OFF
build vorbis libvorbis lib/cmake/Vorbis/VorbisConfig.cmake -DBUILD_SHARED_LIBS=OFF
build flac flac lib/cmake/FLAC/flac-config.cmake -DBUILD_SHARED_LIBS=OFF -DBUILD_PROGRAMS=OFF \
    -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DBUILD_DOCS=OFF -DINSTALL_MANPAGES=OFF -DWITH_OGG=ON
build mpg123 mpg123 lib/cmake/mpg123/mpg123-config.cmake -DBUILD_SHARED_LIBS=OFF -DBUILD_PROGRAMS=OFF \
    -DBUILD_LIBOUT123=OFF --source-subdir ports/cmake
build opus opus lib/cmake/Opus/OpusConfig.cmake -DBUILD_SHARED_LIBS=OFF -DOPUS_BUILD_PROGRAMS=OFF \
    -DOPUS_BUILD_TESTING=OFF -DOPUS_STACK_PROTECTOR=OFF -DOPUS_FORTIFY_SOURCE=OFF
# The MP3 encoder has no CMake lists: it is cross-built with its own configure script.
if [ ! -e "$PREFIX/lib/libmp3lame.a" ]; then
    apt_update
    say "fetching the lame source package"
    mkdir -p "$work/lame/src"
    (cd "$work/lame" && apt-get source --download-only -qq lame >/dev/null 2>&1) || { say "could not fetch lame"; exit 1; }
    tar -xf "$(ls "$work"/lame/*.orig.tar.* | head -n 1)" -C "$work/lame/src" --strip-components=1
    say "building lame for Windows into $PREFIX"
    (cd "$work/lame/src" && ./configure --host=x86_64-w64-mingw32 --prefix="$PREFIX" --disable-shared \
        --enable-static --disable-frontend --disable-decoder CC=x86_64-w64-mingw32-gcc-posix \
        >"$work/lame/configure.log" 2>&1 && make -j"$JOBS" >"$work/lame/build.log" 2>&1 && make install \
        >/dev/null 2>&1) || { tail -n 40 "$work/lame/configure.log" "$work/lame/build.log" 2>/dev/null; exit 1; }
fi
build sndfile libsndfile/bookworm lib/cmake/SndFile/SndFileConfig.cmake -DBUILD_SHARED_LIBS=OFF -DBUILD_PROGRAMS=OFF \
    -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DENABLE_EXTERNAL_LIBS=ON -DENABLE_MPEG=ON -DINSTALL_MANPAGES=OFF \
    -DCMAKE_C_FLAGS=-DFLAC__NO_DLL
# Unicode data for the UI's text handling, static like the codecs.
build utf8proc utf8proc/bookworm lib/pkgconfig/libutf8proc.pc -DBUILD_SHARED_LIBS=OFF -DUTF8PROC_INSTALL=ON \
    -DUTF8PROC_ENABLE_TESTING=OFF
# Particle textures: PNG (over MinGW zlib) and JPEG, static; JPEG without its assembly kernels, which need
# an assembler the cross build does not have.
build png libpng1.6/bookworm lib/pkgconfig/libpng16.pc -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
    -DPNG_EXECUTABLES=OFF -DSKIP_INSTALL_PROGRAMS=ON
build jpeg libjpeg-turbo/bookworm lib/cmake/libjpeg-turbo/libjpeg-turboConfig.cmake -DENABLE_SHARED=OFF \
    -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF
# The UI's fonts: FreeType outlines, HarfBuzz shaping over FreeType faces, FriBidi for bidirectional text.
build freetype freetype/bookworm lib/cmake/freetype/freetype-config.cmake -DBUILD_SHARED_LIBS=OFF \
    -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON -DFT_DISABLE_BROTLI=ON
build harfbuzz harfbuzz/bookworm lib/cmake/harfbuzz/harfbuzzConfig.cmake -DBUILD_SHARED_LIBS=OFF \
    -DHB_HAVE_FREETYPE=ON -DHB_HAVE_GLIB=OFF -DHB_HAVE_ICU=OFF -DHB_HAVE_GOBJECT=OFF -DHB_BUILD_SUBSET=OFF \
    -DHB_BUILD_UTILS=OFF -DHB_BUILD_TESTS=OFF
# FriBidi 1.0.8 has no CMake lists: it is cross-built with its own configure script, like lame.
if [ ! -e "$PREFIX/lib/pkgconfig/fribidi.pc" ]; then
    apt_update
    say "fetching the fribidi source package"
    mkdir -p "$work/fribidi/src"
    (cd "$work/fribidi" && apt-get source --download-only -qq fribidi/bookworm >/dev/null 2>&1) || {
        say "could not fetch fribidi"
        exit 1
    }
    tar -xf "$(ls "$work"/fribidi/*.orig.tar.* | head -n 1)" -C "$work/fribidi/src" --strip-components=1
    say "building fribidi for Windows into $PREFIX"
    (cd "$work/fribidi/src" && ./configure --host=x86_64-w64-mingw32 --prefix="$PREFIX" --disable-shared \
        --enable-static --disable-docs CC=x86_64-w64-mingw32-gcc-posix >"$work/fribidi/configure.log" 2>&1 &&
        make -j"$JOBS" >"$work/fribidi/build.log" 2>&1 && make install >/dev/null 2>&1) || {
        tail -n 40 "$work/fribidi/configure.log" "$work/fribidi/build.log" 2>/dev/null
        exit 1
    }
fi
# The shader-preset compiler: glslang (its C interface and default limits; no optimizer, no HLSL) and
# SPIRV-Cross's C library for reflection only, both static, the versions the Linux build uses.
build glslang glslang/bookworm lib/cmake/glslang/glslang-config.cmake -DBUILD_SHARED_LIBS=OFF \
    -DBUILD_EXTERNAL=OFF -DENABLE_OPT=OFF -DENABLE_HLSL=OFF -DENABLE_SPVREMAPPER=OFF -DENABLE_CTEST=OFF \
    -DENABLE_GLSLANG_BINARIES=ON
build spirv-cross spirv-cross/bookworm share/spirv_cross_c/cmake/spirv_cross_cConfig.cmake \
    -DSPIRV_CROSS_SHARED=OFF -DSPIRV_CROSS_STATIC=ON -DSPIRV_CROSS_CLI=OFF -DSPIRV_CROSS_ENABLE_TESTS=OFF \
    -DSPIRV_CROSS_ENABLE_GLSL=OFF -DSPIRV_CROSS_ENABLE_HLSL=OFF -DSPIRV_CROSS_ENABLE_MSL=OFF \
    -DSPIRV_CROSS_ENABLE_CPP=OFF -DSPIRV_CROSS_ENABLE_REFLECT=OFF -DSPIRV_CROSS_ENABLE_UTIL=OFF
# The Vulkan headers are the same for every target: the cross build uses Debian's.
if [ ! -f "$PREFIX/include/vulkan/vulkan.h" ]; then
    say "copying the Vulkan headers into $PREFIX"
    mkdir -p "$PREFIX/include"
    cp -r /usr/include/vulkan "$PREFIX/include/"
    if [ -d /usr/include/vk_video ]; then cp -r /usr/include/vk_video "$PREFIX/include/"; fi
fi
# Programs link the loader, vulkan-1.dll, which comes with the graphics driver on Windows (and with Wine
# here). Debian has no MinGW build of it, so its import library is made from the functions the loader
# exports: the core versions and the surface, swapchain and display extensions.
if [ ! -f "$PREFIX/lib/libvulkan-1.dll.a" ]; then
    say "making the import library of vulkan-1.dll"
    {
        echo "LIBRARY vulkan-1.dll"
        echo "EXPORTS"
        awk -v keep="VK_VERSION_1_0 VK_VERSION_1_1 VK_VERSION_1_2 VK_VERSION_1_3 VK_KHR_surface VK_KHR_swapchain \
VK_KHR_display VK_KHR_display_swapchain VK_KHR_win32_surface" '
            BEGIN { n = split(keep, k, " "); for (i = 1; i <= n; i++) want[k[i]] = 1 }
            /^#define VK_[A-Za-z0-9_]+ 1$/ { block = $2 }
            /VKAPI_ATTR .* VKAPI_CALL vk/ && (block in want) {
                match($0, /VKAPI_CALL vk[A-Za-z0-9_]+/)
                print substr($0, RSTART + 11, RLENGTH - 11)
            }' "$PREFIX/include/vulkan/vulkan_core.h" "$PREFIX/include/vulkan/vulkan_win32.h" | sort -u
    } >"$work/vulkan-1.def"
    mkdir -p "$PREFIX/lib"
    x86_64-w64-mingw32-dlltool -d "$work/vulkan-1.def" -l "$PREFIX/lib/libvulkan-1.dll.a"
fi
say "all Windows dependencies present in $PREFIX"
