# make test   install what is missing, build the sanitizer builds (g++, then clang with libFuzzer) and the
#             Windows build (MinGW-w64), run every test (the Windows ones under Wine)
# make bench  Release build of the benchmarks, then run them
# make format format the sources with clang-format

SDL3_PREFIX ?= $(or $(ZORVA_SDL3_PREFIX),$(or $(XDG_CACHE_HOME),$(HOME)/.cache)/zorva/sdl3)
JOBS ?= $(shell nproc)
CI_BUILD := build/ci
CLANG_BUILD := build/clang
WINDOWS_BUILD := build/windows
RELEASE_BUILD := build/release

.PHONY: test test-windows bench deps format

# The three test trees need not fit on the disk at once: when less than ZORVA_MIN_FREE_GB gigabytes are
# free once a tree's tests have passed, that tree is removed before the next one is built (a later
# `make test` then builds it again from scratch).
ZORVA_MIN_FREE_GB ?= 40
define make_room
	@free=$$(df -Pk . | awk 'NR == 2 { print int($$4 / 1048576) }'); \
	if [ "$$free" -lt $(ZORVA_MIN_FREE_GB) ]; then \
	    echo "make test: $$free GB free, under $(ZORVA_MIN_FREE_GB): removing $(1), whose tests passed"; \
	    rm -rf $(1); \
	fi
endef

deps:
	bash scripts/deps.sh

test: deps
	cmake -S . -B $(CI_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZORVA_SANITIZE=ON -DZORVA_WERROR=ON \
	    -DCMAKE_PREFIX_PATH="$(SDL3_PREFIX)"
	cmake --build $(CI_BUILD) -j $(JOBS)
	ctest --test-dir $(CI_BUILD) --output-on-failure -j $(JOBS)
	$(call make_room,$(CI_BUILD))
	CC=clang CXX=clang++ cmake -S . -B $(CLANG_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZORVA_SANITIZE=ON \
	    -DZORVA_WERROR=ON -DZORVA_LIBFUZZER=ON -DZORVA_FUZZ_SECONDS=3 -DCMAKE_PREFIX_PATH="$(SDL3_PREFIX)"
	cmake --build $(CLANG_BUILD) -j $(JOBS)
	ctest --test-dir $(CLANG_BUILD) --output-on-failure -j $(JOBS)
	$(call make_room,$(CLANG_BUILD))
	$(MAKE) test-windows

# The Windows x86-64 build, cross-compiled with MinGW-w64; its test programs run under Wine in a
# temporary Wine prefix, removed once its Wine server has ended. The benchmarks are measured on Linux and
# never run under Wine, so this build leaves them out.
WINESERVER ?= $(or $(shell command -v wineserver 2>/dev/null),/usr/lib/wine/wineserver)
test-windows:
	cmake -S . -B $(WINDOWS_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DZORVA_WERROR=ON -DZORVA_BENCH=OFF \
	    -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)
	prefix=$$(mktemp -d); trap 'WINEPREFIX="$$prefix" $(WINESERVER) -w 2>/dev/null; rm -rf "$$prefix"' EXIT; \
	    WINEPREFIX="$$prefix" WINEDEBUG=-all ctest --test-dir $(WINDOWS_BUILD) --output-on-failure -j $(JOBS)

bench: deps
	cmake -S . -B $(RELEASE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$(SDL3_PREFIX)"
	cmake --build $(RELEASE_BUILD) -j $(JOBS) --target benchmarks
	@for b in $(RELEASE_BUILD)/bench/bench_*; do echo "== $$b"; $$b --benchmark_min_time=0.2; done

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

# make play   build the program and run it windowed on ZORVA_BASEDIR, or on the sample game folder the
#             build makes with the repository's own builders
PLAY_BUILD := build/play
PLAY_BASEDIR = $(or $(ZORVA_BASEDIR),$(PLAY_BUILD)/sample-game)

.PHONY: play
play: deps
	cmake -S . -B $(PLAY_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$(SDL3_PREFIX)"
	cmake --build $(PLAY_BUILD) -j $(JOBS) --target zorva sample_game
	$(PLAY_BUILD)/src/zorva -basedir "$(PLAY_BASEDIR)"
