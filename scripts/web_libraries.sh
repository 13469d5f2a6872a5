#!/bin/sh
# The picture path's libraries for the page, compiled to WebAssembly: the
# very versions of libjpeg-turbo, libpng (with zlib), giflib, Little CMS 2 and
# libexif that the command-line tool links on this machine, from Debian's own
# source packages (Debian's patches applied), so that the page decodes every
# file as the tool does.
#
#   web_libraries.sh LIBS_FOLDER JOBS      (make web runs it)
#
# Leaves the static libraries and their headers in LIBS_FOLDER/prefix. The
# sources come from the archive the machine's own packages come from: a
# deb-src twin of its apt sources, kept in LIBS_FOLDER/apt, without touching
# the machine's apt setup. Run again, it does nothing while the versions, this
# script and emscripten are the same; nothing fetched ever lands in the
# repository.
set -eu

if [ $# -ne 2 ]; then
    echo "usage: web_libraries.sh LIBS_FOLDER JOBS" >&2
    exit 2
fi
mkdir -p "$1"
libs=$(cd "$1" && pwd)
jobs=$2
prefix=$libs/prefix
# emcc runs on Node.js and needs Debian's acorn (the Makefile says why).
export NODE_PATH=/usr/share/nodejs

# The binary packages the tool links (picture/CMakeLists.txt), each named by
# its source package and version: exactly what is installed here.
architecture=$(dpkg --print-architecture)
wanted=""
libraries_and_headers="libjpeg62-turbo libjpeg62-turbo-dev libpng16-16 libpng-dev libgif7 libgif-dev liblcms2-2
  liblcms2-dev libexif12 libexif-dev zlib1g zlib1g-dev"
for binary in libjpeg62-turbo libpng16-16 libgif7 liblcms2-2 libexif12 zlib1g; do
    source=$(dpkg-query -W -f='${source:Package}=${source:Version}' "$binary:$architecture")
    wanted="$wanted $source"
done

# The same code as the native libraries' (no fused multiply-adds, as in the
# tool's build), optimised as the page's own module is (web/CMakeLists.txt).
cflags="-O3 -msimd128 -ffp-contract=off"

stamp="versions:$wanted
flags: $cflags
emcc: $(emcc --version 2>/dev/null | head -n 1)
script: $(cksum < "$0")"
if [ -f "$prefix/built" ] && [ "$(cat "$prefix/built")" = "$stamp" ]; then
    exit 0
fi

logs=$libs/logs
mkdir -p "$logs"

# Runs a step with its output in a log, shown when it fails.
step() {
    log=$logs/$1.log
    shift
    # A subshell outside any condition, so that set -e holds inside it.
    set +e
    (set -e; "$@") >>"$log" 2>&1
    status=$?
    set -e
    if [ $status -ne 0 ]; then
        echo "web_libraries.sh: failed: $*" >&2
        tail -n 30 "$log" >&2
        exit 1
    fi
}

# ---- Fetching: apt with a folder of its own for lists, cache and sources.

apt_folder=$libs/apt
apt_options="-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts=$apt_folder/sources
  -o Dir::State::Lists=$apt_folder/lists -o Dir::Cache=$apt_folder/cache -o Debug::NoLocking=1"
# As root, apt would hand the downloads to its _apt user, which cannot write here.
[ "$(id -u)" -eq 0 ] && apt_options="$apt_options -o APT::Sandbox::User=root"

# Every archive the machine's deb lines name, as deb-src: deb822 files and
# one-line lists alike.
write_source_lists() {
    rm -rf "$apt_folder/sources"
    mkdir -p "$apt_folder/sources" "$apt_folder/lists/partial" "$apt_folder/cache/archives/partial"
    for file in /etc/apt/sources.list.d/*.sources; do
        [ -f "$file" ] || continue
        sed 's/^Types:.*/Types: deb-src/' "$file" > "$apt_folder/sources/$(basename "$file")"
    done
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$file" ] || continue
        sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$file" > "$apt_folder/sources/$(basename "$file").list"
    done
}

downloads=$libs/downloads
mkdir -p "$downloads"
updated=no
for package in $wanted; do
    name=${package%%=*}
    version=${package#*=}
    dsc=$downloads/${name}_${version#*:}.dsc
    [ -f "$dsc" ] && continue
    if [ "$updated" = no ]; then
        write_source_lists
        # shellcheck disable=SC2086
        step fetch apt-get $apt_options -q update
        updated=yes
    fi
    # shellcheck disable=SC2086
    if ! (cd "$downloads" && apt-get $apt_options -q source --only-source --download-only "$package" \
              >>"$logs/fetch.log" 2>&1); then
        # The archive keeps the sources of its current versions only: a
        # machine whose libraries are older than the archive's gets the
        # archive's (as scripts/setup.sh would install them), and this
        # script starts again with those versions, once.
        if [ "$(id -u)" -eq 0 ] && [ -z "${WEB_LIBRARIES_UPGRADED:-}" ]; then
            echo "web_libraries.sh: no source of $name $version in the archive; upgrading the libraries to the archive's"
            step upgrade apt-get -q update
            # shellcheck disable=SC2086
            step upgrade env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --only-upgrade $libraries_and_headers
            WEB_LIBRARIES_UPGRADED=yes exec sh "$0" "$libs" "$jobs"
        fi
        tail -n 5 "$logs/fetch.log" >&2
        echo "web_libraries.sh: the archive has no source of $name $version, the version installed here;" \
             "upgrade the library (scripts/setup.sh installs the archive's), so that the tool and the page" \
             "are built from the same source" >&2
        exit 1
    fi
done

# ---- Unpacking: dpkg-source applies Debian's patches; a fresh tree each time.

sources=$libs/src
rm -rf "$sources" "$libs/build" "$prefix.part"
mkdir -p "$sources" "$libs/build" "$prefix.part/include" "$prefix.part/lib"
for package in $wanted; do
    name=${package%%=*}
    version=${package#*=}
    step unpack dpkg-source -x "$downloads/${name}_${version#*:}.dsc" "$sources/$name"
done

# ---- Building, each with its own build system as Debian builds it, into prefix.part.

into=$prefix.part
build=$libs/build

build_zlib() {
    cp -R "$sources/zlib" "$build/zlib"
    cd "$build/zlib"
    CFLAGS="$cflags" emconfigure ./configure --static --prefix="$into"
    emmake make -j"$jobs" libz.a
    emmake make install
}

build_libpng() {
    emcmake cmake -S "$sources/libpng1.6" -B "$build/libpng" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_C_FLAGS="$cflags" -DCMAKE_C_FLAGS_RELEASE="" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
        -DPNG_EXECUTABLES=OFF -DZLIB_LIBRARY="$into/lib/libz.a" -DZLIB_INCLUDE_DIR="$into/include" \
        -DCMAKE_INSTALL_PREFIX="$into"
    cmake --build "$build/libpng" --parallel "$jobs"
    cmake --install "$build/libpng"
}

# Without SIMD, which WebAssembly does not have in libjpeg-turbo; its C code
# gives the same samples (tests/web/databases_test.py checks it). CMake's
# type-size test cannot run emcc's output, so size_t's size is given.
build_libjpeg() {
    emcmake cmake -S "$sources/libjpeg-turbo" -B "$build/libjpeg" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_C_FLAGS="$cflags" -DCMAKE_C_FLAGS_RELEASE="" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON \
        -DWITH_SIMD=0 -DWITH_TURBOJPEG=0 -DWITH_JAVA=0 -DSIZE_T=4 -DHAVE_SIZE_T=TRUE
    cmake --build "$build/libjpeg" --parallel "$jobs" --target jpeg-static
    cp "$build/libjpeg/libjpeg.a" "$into/lib/"
    cp "$build/libjpeg/jconfig.h" "$sources/libjpeg-turbo/jpeglib.h" "$sources/libjpeg-turbo/jmorecfg.h" \
       "$sources/libjpeg-turbo/jerror.h" "$into/include/"
}

build_giflib() {
    cp -R "$sources/giflib" "$build/giflib"
    cd "$build/giflib"
    emmake make -j"$jobs" libgif.a CC=emcc AR=emar OFLAGS="$cflags"
    cp libgif.a "$into/lib/"
    cp gif_lib.h "$into/include/"
}

# Debian aligns Little CMS's blocks to doubles (debian/rules).
build_lcms2() {
    cp -R "$sources/lcms2" "$build/lcms2"
    cd "$build/lcms2"
    CFLAGS="$cflags" CPPFLAGS='-DCMS_PTR_ALIGNMENT=_Alignof\(double\)' emconfigure ./configure --host=wasm32 \
        --disable-shared --enable-static --without-jpeg --without-tiff --without-zlib --prefix="$into"
    emmake make -j"$jobs" -C src
    emmake make -C src install
    emmake make -C include install
}

# libexif's source holds no configure (Debian makes one with autoreconf); its
# configuration is a name for gettext, localtime_r, and stdint.h, so its
# library's sources (libexif/Makefile.am and the maker notes' Makefile-files)
# are compiled directly.
build_libexif() {
    mkdir -p "$build/libexif/libexif" "$into/include/libexif"
    cd "$build/libexif"
    printf '#define GETTEXT_PACKAGE "libexif-12"\n#define HAVE_LOCALTIME_R 1\n' > config.h
    printf '#include <stdint.h>\n' > libexif/_stdint.h
    objects=""
    for file in "$sources"/libexif/libexif/*.c "$sources"/libexif/libexif/*/*.c; do
        object=$(echo "${file#"$sources"/libexif/}" | tr / _ | sed 's/\.c$/.o/')
        # shellcheck disable=SC2086
        emcc $cflags -I. -I"$sources/libexif" -c "$file" -o "$object"
        objects="$objects $object"
    done
    # shellcheck disable=SC2086
    emar rcs libexif.a $objects
    cp libexif.a "$into/lib/"
    cp "$sources"/libexif/libexif/*.h libexif/_stdint.h "$into/include/libexif/"
}

step zlib build_zlib
step libpng build_libpng
step libjpeg build_libjpeg
step giflib build_giflib
step lcms2 build_lcms2
step libexif build_libexif

echo "$stamp" > "$into/built"
rm -rf "$prefix"
mv "$into" "$prefix"
