# The front door: every target installs what it needs first (scripts/setup.sh).
#   make          the command-line tool (build/native/quorvel) and the Windows program (build/win32/Quorvel.exe)
#   make run      Quorvel under Wine
#   make test     every test: native, under the sanitizers, and under Wine
#   make bench    the benchmarks, their report in BENCHMARKS.md
#   make web      the page in the browser (build/web/quorvel.html)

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

test: test-native test-sanitize test-wine test-dist test-fuzz test-gui test-install test-web

test-native: native
	@cd build/native && ctest --output-on-failure

test-sanitize: sanitize
	@cd build/sanitize && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure

test-wine: win32
	@sh tests/wine/with-wine.sh sh -c 'cd build/win32 && ctest --output-on-failure'

clean:
	rm -rf build

# The distribution: Quorvel.exe and its readme, in Japanese as the program's
# intro asks (code page 932, CR LF line ends).
VERSION := $(shell grep -m1 'project.Quorvel VERSION' CMakeLists.txt | grep -o '[0-9][0-9.]*')
DIST := build/dist/Quorvel-$(VERSION)

.PHONY: dist test-dist
dist: win32
	@rm -rf $(DIST) $(DIST).zip && mkdir -p $(DIST)
	@cp build/win32/Quorvel.exe $(DIST)/
	@iconv -f UTF-8 -t CP932 docs/readme.ja.txt | LC_ALL=C sed 's/$$/\r/' > $(DIST)/readme.txt
	@cd build/dist && zip -q -X -r Quorvel-$(VERSION).zip Quorvel-$(VERSION)
	@echo $(DIST).zip

# The zip holds the two files, the readme reads back as the Japanese text.
test-dist: dist
	@unzip -Z1 $(DIST).zip | sort | tr '\n' ' ' | grep -qx "Quorvel-$(VERSION)/ Quorvel-$(VERSION)/Quorvel.exe Quorvel-$(VERSION)/readme.txt " \
		|| { echo "dist: the zip does not hold exactly Quorvel.exe and readme.txt" >&2; exit 1; }
	@unzip -p $(DIST).zip Quorvel-$(VERSION)/readme.txt | LC_ALL=C sed 's/\r$$//' | iconv -f CP932 -t UTF-8 | cmp -s - docs/readme.ja.txt \
		|| { echo "dist: readme.txt is not the code page 932, CR LF form of docs/readme.ja.txt" >&2; exit 1; }
	@echo "dist: ok"

# Hostile input and faults.
#   make fuzz         the conversion's and the picture decoders' fuzzers side by side,
#                     each for FUZZ_SECONDS (default 600) on FUZZ_PROCESSES cores
#   make test-fuzz    the same for 30 seconds on one core each, part of make test
FUZZ_SECONDS ?= 600
FUZZ_PROCESSES ?= $(JOBS)

.PHONY: fuzz-build fuzz test-fuzz

fuzz-build: setup
	@CC=clang CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_SANITIZE=ON \
	    -DQUORVEL_FUZZ=ON -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
	@cmake --build build/fuzz --parallel $(JOBS) --target convert_fuzzer picture_fuzzer

fuzz: fuzz-build
	@sh tests/fuzz/both.sh build/fuzz $(FUZZ_SECONDS) $(FUZZ_PROCESSES)

test-fuzz: fuzz-build
	@sh tests/fuzz/both.sh build/fuzz 30 1

# The benchmarks: bench/run.sh runs each part listed in bench/parts.txt (a
# part that fails is reported and the next one runs; the exit status says
# whether all passed) and writes the report of the run into BENCHMARKS.md,
# which explains every figure.
#   make bench PARTS="wine page"   those parts only (the report in build/bench/report.md)
PARTS ?=
.PHONY: bench

bench: native
	@sh scripts/setup.sh bench
	@JOBS=$(JOBS) sh bench/run.sh $(PARTS)

# The real Quorvel.exe under Wine, on a virtual screen of its own.
#   make test-gui   the end-to-end tests, part of make test; they leave a
#                   screenshot of the window after a drop in build/wine-gui/
#   make run        Quorvel on this display, or a demonstration without one
.PHONY: test-gui run

test-gui: native win32
	@sh tests/wine/with-wine.sh --display /usr/bin/python3 tests/wine/gui_test.py

run: win32
	@sh scripts/run.sh

# Installing the command-line tool and its manual page, as the GNU conventions say:
#   make install [PREFIX=/usr/local] [DESTDIR=]   bin/quorvel, its picture module lib/quorvel/quorvel-picture.so
#                                                 and share/man/man1/quorvel.1 under $(DESTDIR)$(PREFIX)
#   make uninstall [PREFIX=...] [DESTDIR=...]     removes exactly what that install wrote
# The install builds in a tree of its own (INSTALL_BUILD) with only what it installs,
# and neither target installs packages (scripts/install.sh).
#   make test-install   installs into temporary folders, runs the installed tool, uninstalls; part of make test
PREFIX ?= /usr/local
INSTALL_BUILD ?= build/install

.PHONY: install uninstall test-install

install uninstall:
	@sh scripts/install.sh $@ "$(INSTALL_BUILD)" "$(DESTDIR)" "$(PREFIX)" "$(JOBS)"

test-install: setup
	@JOBS=$(JOBS) /usr/bin/python3 tests/install/install_test.py

# The page in the browser: the tool's picture path compiled to WebAssembly by
# emscripten, with the very libraries the tool links, in one self-contained file.
#   make web        build/web/quorvel.html (and build/web/wasm/, the module)
#   make test-web   the page in headless Chromium (tests/web/), part of make test
# emcc runs on Node.js and looks for Debian's modules (acorn) in /usr/share/nodejs,
# where a Node.js from elsewhere does not look by itself. The libraries come
# from Debian's source packages of the installed versions, fetched and built
# once into build/web/libs (scripts/web_libraries.sh); the names' table comes
# from the native build (convert/CMakeLists.txt), fflate from npm.
WEB_BUILD := build/web
WEB_LIBRARIES := $(WEB_BUILD)/libs
EMSCRIPTEN_ENV := NODE_PATH=/usr/share/nodejs
FFLATE_SCRIPT := $(WEB_BUILD)/npm/node_modules/fflate/umd/index.js

.PHONY: setup-web web test-web

setup-web:
	@sh scripts/setup.sh web

$(FFLATE_SCRIPT): web/package.json web/package-lock.json
	@mkdir -p $(WEB_BUILD)/npm
	@cp web/package.json web/package-lock.json $(WEB_BUILD)/npm/
	@cd $(WEB_BUILD)/npm && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error >/dev/null
	@touch $@

web: setup-web
	@cmake -S . -B build/native -DCMAKE_BUILD_TYPE=Release >/dev/null
	@$(call CMAKE_BUILD,build/native) --target cp932_mappings >/dev/null
	@$(MAKE) --no-print-directory $(FFLATE_SCRIPT)
	@sh scripts/web_libraries.sh $(WEB_LIBRARIES) $(JOBS)
	@$(EMSCRIPTEN_ENV) emcmake cmake -S web -B $(WEB_BUILD)/wasm -DCMAKE_BUILD_TYPE=Release \
	    -DWEB_LIBRARIES=$(CURDIR)/$(WEB_LIBRARIES)/prefix \
	    -DCP932_MAPPINGS_DIR=$(CURDIR)/build/native/convert -DFFLATE_SCRIPT=$(CURDIR)/$(FFLATE_SCRIPT) \
	    -DPAGE_OUTPUT=$(CURDIR)/$(WEB_BUILD)/quorvel.html >/dev/null
	@$(EMSCRIPTEN_ENV) $(call CMAKE_BUILD,$(WEB_BUILD)/wasm)
	@echo $(WEB_BUILD)/quorvel.html

test-web: native web
	@/usr/bin/python3 tests/web/databases_test.py build/native/quorvel build/native/picture_dump \
	    $(WEB_BUILD)/wasm/picture_dump.js $(WEB_BUILD)/wasm
	@/usr/bin/python3 tests/web/page_test.py build/native/quorvel $(WEB_BUILD)/quorvel.html
