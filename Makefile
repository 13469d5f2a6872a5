# The front door: every target installs what it needs first (scripts/setup.sh).
#   make          the command-line tool (build/native/quorvel) and the Windows program (build/win32/Quorvel.exe)
#   make run      Quorvel under Wine
#   make test     every test: native, under the sanitizers, and under Wine
#   make bench    the benchmarks

JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_BUILD = cmake --build $(1) --parallel $(JOBS)

.PHONY: all setup native sanitize win32 test test-native test-sanitize test-wine clean

all: native win32

setup:
	@sh scripts/setup.sh

native: setup
	@cmake -S . -B build/native -DCMAKE_BUILD_TYPE=Release >/dev/null
	@$(call CMAKE_BUILD,build/native)

sanitize: setup
	@cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_SANITIZE=ON >/dev/null
	@$(call CMAKE_BUILD,build/sanitize)

win32: setup
	@cmake -S . -B build/win32 -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/i686-w64-mingw32.cmake >/dev/null
	@$(call CMAKE_BUILD,build/win32)

test: test-native test-sanitize test-wine

test-native: native
	@cd build/native && ctest --output-on-failure

test-sanitize: sanitize
	@cd build/sanitize && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure

test-wine: win32
	@sh tests/wine/with-wine.sh sh -c 'cd build/win32 && ctest --output-on-failure'

clean:
	rm -rf build
