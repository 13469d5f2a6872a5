#!/bin/sh
# make install and make uninstall:
#   install.sh install|uninstall TREE DESTDIR PREFIX JOBS
#
# install builds TREE with only what the CMake install() rules name (the tool,
# its manual page and whatever else they list), then has CMake install them
# under DESTDIR + PREFIX. It installs no packages and needs no network: a
# missing build tool is named, and that is all. It keeps CMake's manifest of
# the files written, and the list of folders that did not exist before, in
# TREE/installs/, one record for each DESTDIR and PREFIX.
#
# uninstall removes exactly the files of that record, then those of its
# folders that are left empty, and forgets the record.
set -eu

action=$1 tree=$2 destdir=$3 prefix=$4 jobs=$5

fail()
{
    echo "make $action: $*" >&2
    exit 1
}

case $prefix in
/*) ;;
*) fail "PREFIX must be an absolute path, not \"$prefix\"" ;;
esac
# One spelling for each place, so that /usr/local/ and /usr/local share a record.
prefix=$(realpath -m -s -- "$prefix")
if [ -n "$destdir" ]; then
    destdir=$(realpath -m -s -- "$destdir")
    destdir=${destdir%/}
fi
under=${prefix%/}/
record=$tree/installs/$(printf '%s\n%s\n' "$destdir" "$prefix" | sha256sum | cut -c1-16)

found()
{
    command -v "$1" >/dev/null 2>&1
}

# Any of the named commands, or the one in the environment variable if set.
need_compiler()
{
    variable=$1 what=$2 package=$3
    shift 3
    eval "chosen=\${$variable:-}"
    if [ -n "$chosen" ]; then
        found "$chosen" || fail "$what $chosen (from $variable) is not there"
        return
    fi
    for candidate in "$@"; do
        found "$candidate" && return
    done
    fail "no $what ($*) was found: install Debian's package $package, for example with: apt-get install $package"
}

# The folders that installing FILE (below DESTDIR) has to make, deepest first.
missing_folders()
{
    folder=$(dirname -- "$1")
    while [ ! -d "$folder" ]; do
        echo "$folder"
        folder=$(dirname -- "$folder")
    done
}

install_files()
{
    found cmake || fail "cmake is missing: install Debian's package cmake, for example with: apt-get install cmake"
    # A configured tree knows its compilers by their full paths.
    if [ ! -f "$tree/CMakeCache.txt" ]; then
        need_compiler CC "C compiler" gcc cc gcc clang
        need_compiler CXX "C++ compiler" g++ c++ g++ clang++
    fi
    cmake -S . -B "$tree" -DCMAKE_BUILD_TYPE=Release -DQUORVEL_INSTALL_ONLY=ON >/dev/null ||
        fail "CMake could not configure $tree (it says why above)"
    cmake --build "$tree" --parallel "$jobs" || fail "building in $tree failed"

    # A trial install into the tree tells which files the real one writes,
    # and so which folders it will make.
    stage=$tree/stage
    rm -rf -- "$stage"
    DESTDIR=$stage cmake --install "$tree" --prefix "$prefix" >/dev/null || fail "CMake could not install into $stage"
    mkdir -p -- "$tree/installs"
    new_folders=$(sed '$a\' "$tree/install_manifest.txt" | while IFS= read -r path; do missing_folders "$destdir$path"; done)
    rm -rf -- "$stage"

    # The record is written first, so that an install that fails half-way can
    # still be undone; a second install into the same place adds to it.
    {
        [ ! -f "$record.files" ] || cat -- "$record.files"
        sed '$a\' "$tree/install_manifest.txt"
    } | sort -u >"$record.files.new"
    {
        [ ! -f "$record.folders" ] || cat -- "$record.folders"
        [ -z "$new_folders" ] || echo "$new_folders"
    } | sort -u >"$record.folders.new"
    mv -- "$record.files.new" "$record.files"
    mv -- "$record.folders.new" "$record.folders"

    DESTDIR=$destdir cmake --install "$tree" --prefix "$prefix" ||
        fail "installing into $destdir$prefix failed; make uninstall with the same DESTDIR and PREFIX removes what was written"
}

uninstall_files()
{
    [ -f "$record.files" ] ||
        fail "$tree holds no record of an install into $destdir$prefix (make install with the same DESTDIR and PREFIX writes one)"
    # Every path is checked before anything is removed.
    while IFS= read -r path; do
        case $path in
        "$under"?*) ;;
        *) fail "$record.files names $path, which is not under $prefix; nothing was removed" ;;
        esac
    done <"$record.files"

    while IFS= read -r path; do
        file=$destdir$path
        if [ -e "$file" ] || [ -L "$file" ]; then
            rm -f -- "$file"
            echo "-- Removed: $file"
        fi
    done <"$record.files"
    # Reverse order puts each folder before the folder that holds it.
    sort -r -- "$record.folders" | while IFS= read -r folder; do
        if rmdir -- "$folder" 2>/dev/null; then echo "-- Removed: $folder/"; fi
    done
    rm -f -- "$record.files" "$record.folders"
}

"${action}_files"
