#!/bin/sh
# Installs what building and testing Quorvel needs on Debian 12, and nothing
# that is already there. Safe to run again and again: with everything in place
# it only checks and returns. `setup.sh bench` also installs what only
# make bench uses: the peers it measures the picture path against (ffmpeg
# among them) and the perceptual measure butteraugli (libjxl-devtools);
# `setup.sh web` what the page in the browser needs: emscripten to build it,
# Chromium, its driver and Selenium to test it, npm for fflate
# (web/package.json), dpkg-dev's dpkg-source to unpack the libraries' Debian
# sources (scripts/web_libraries.sh). The ICC profiles of icc-profiles-free
# (sRGB, Adobe RGB) are for the tests and both.
# Words can be given together (`setup.sh web bench`).
set -eu

packages="cmake make g++ pkg-config googletest libgtest-dev
  g++-mingw-w64-i686 wine wine32:i386 xvfb xdotool locales fonts-ipafont-gothic
  imagemagick netpbm python3-xlib python3-pil icoutils zip
  clang libclang-rt-14-dev valgrind python3 unzip man-db groff-base
  libjpeg62-turbo-dev libpng-dev zlib1g-dev libgif-dev liblcms2-dev libexif-dev icc-profiles-free"
for word in "$@"; do
    case "$word" in
    bench) packages="$packages libjpeg-turbo-progs libvips-tools hyperfine libjxl-devtools ffmpeg time" ;;
    web)
        packages="$packages emscripten chromium chromium-driver python3-selenium dpkg-dev"
        # Any npm will do (a Node.js from elsewhere brings its own, and then
        # Debian's npm cannot be installed beside it).
        command -v npm >/dev/null 2>&1 || packages="$packages npm"
        ;;
    *) echo "setup.sh: unknown word $word (bench, web)" >&2; exit 2 ;;
    esac
done

missing=""
for p in $packages; do
    # dpkg-query reports the status of the named architecture, so wine32:i386
    # is checked as itself.
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing="$missing $p"
    fi
done

need_locale=no
locale -a 2>/dev/null | grep -qi '^ja_JP\.utf-\?8$' || need_locale=yes

if [ -z "$missing" ] && [ "$need_locale" = no ]; then
    exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
    echo "Quorvel needs these Debian packages:$missing" >&2
    [ "$need_locale" = yes ] && echo "and the ja_JP.UTF-8 locale." >&2
    echo "Run this once as root, then try again:" >&2
    echo "  sudo sh $0" >&2
    exit 1
fi

if [ -n "$missing" ]; then
    echo "Installing:$missing"
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        dpkg --add-architecture i386
    fi
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q
    # shellcheck disable=SC2086
    apt-get install -y -q --no-install-recommends $missing
fi

if [ "$need_locale" = yes ]; then
    sed -i 's/^# *\(ja_JP\.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    grep -q '^ja_JP\.UTF-8 UTF-8' /etc/locale.gen || echo 'ja_JP.UTF-8 UTF-8' >> /etc/locale.gen
    locale-gen
fi
