#!/usr/bin/env bash
# The lab: the experiments compiled to WebAssembly (emscripten, into build-lab/) and the
# static site that runs them (index.html and a page per experiment, into OUT).
#
#   web/build.sh [--out DIR] [--force]
#                                build and assemble (OUT defaults to lab/ in the checkout);
#                                --force: replace an OUT/index.html that is not a lab's
#   web/build.sh --setup         only fetch what the build needs besides (Enki's and zlib's source)
#
# Expects ./pucksim's native build (build/) for the list of experiments, and emscripten.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
tree="$root/build-lab"
out="$root/lab"
say() { printf 'pucksim: %s\n' "$*" >&2; }

# source_of PACKAGE FILE: the source tree (the folder FILE lies in, by its path) of a Debian source
# package, its upstream tarball fetched once into build-lab/PACKAGE; a source entry for the
# same mirror is added when apt has none.
source_of() {
    local package=$1 file=$2
    local dir="$tree/$package"
    local found
    # No folder yet the first time: nothing found, not a failure.
    found=$(find "$dir" -maxdepth 3 -path "*/$file" 2>/dev/null | head -1 || true)
    if [ -n "$found" ]; then
        echo "${found%/"$file"}"
        return 0
    fi
    mkdir -p "$dir"
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    fetch() { (cd "$dir" && apt-get source --download-only "$package" >/dev/null 2>&1); }
    # Debian's own packaging part may be gone from the mirror (apt then fails); the
    # upstream tarball is all the build takes.
    if ! fetch && ! ls "$dir"/*.orig.tar.* >/dev/null 2>&1 \
        && ! ls /etc/apt/sources.list.d/pucksim-lab-src.* >/dev/null 2>&1; then
        say "adding a deb-src entry for Debian's mirror, to fetch the source of $package"
        if [ -e /etc/apt/sources.list.d/debian.sources ]; then
            sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources \
                | "${sudo[@]}" tee /etc/apt/sources.list.d/pucksim-lab-src.sources >/dev/null
        else
            sed -n 's/^deb /deb-src /p' /etc/apt/sources.list \
                | "${sudo[@]}" tee /etc/apt/sources.list.d/pucksim-lab-src.list >/dev/null
        fi
        "${sudo[@]}" apt-get update -qq
        fetch || true
    fi
    local tarball
    tarball=$(ls "$dir"/*.orig.tar.* 2>/dev/null | head -1)
    if [ -z "$tarball" ]; then
        say "cannot fetch the source of $package (apt-get source --download-only $package)"
        # 77: what the lab needs could not be had here, which the test command tells apart.
        exit 77
    fi
    tar -xf "$tarball" -C "$dir"
    found=$(find "$dir" -maxdepth 3 -path "*/$file" | head -1)
    [ -n "$found" ] || { say "no $file in $tarball"; exit 1; }
    echo "${found%/"$file"}"
}

# Enki, the physics under the world, and zlib, which packs a long run's page.
enki_source() { source_of enki-aseba enki/PhysicalEngine.cpp; }
zlib_source() { source_of zlib deflate.c; }

force=0
while [ $# -gt 0 ]; do
    case "$1" in
        --setup)
            enki_source >/dev/null
            zlib_source >/dev/null
            exit 0
            ;;
        --out)
            [ $# -ge 2 ] && [ -n "$2" ] || { say "lab: --out needs a directory"; exit 2; }
            out=$2
            shift
            ;;
        --force) force=1 ;;
        *)
            say "lab: unknown option '$1'; expected --out DIR or --force"
            exit 2
            ;;
    esac
    shift
done
# A page of another kind where the lab's index.html goes is someone's own: not replaced
# unasked.
if [ "$force" -eq 0 ] && [ -e "$out/index.html" ] && ! grep -q '<title>pucksim lab</title>' "$out/index.html" 2>/dev/null; then
    say "lab: '$out/index.html' is not a lab's page (no '<title>pucksim lab</title>' in it); give --force to replace it, or another --out"
    exit 2
fi
command -v emcc >/dev/null || { say "lab: no emcc (./pucksim setup installs emscripten)"; exit 1; }
# Debian's emscripten runs its optimizer on the Node installed, which finds acorn only here.
for modules in /usr/share/nodejs /usr/lib/nodejs; do
    [ -d "$modules/acorn" ] && export NODE_PATH="$modules${NODE_PATH:+:$NODE_PATH}"
done

enki=$(enki_source)
zlib=$(zlib_source)
log="$tree/last-build.log"
mkdir -p "$tree"
[ -e "$tree/CMakeCache.txt" ] || say "building the lab into build-lab (the first time takes a minute)"
if ! { emcmake cmake -S "$root" -B "$tree" -DCMAKE_BUILD_TYPE=Release \
    -DPUCKSIM_ENKI_SOURCE="$enki" -DPUCKSIM_ZLIB_SOURCE="$zlib" && cmake --build "$tree" -j "$(nproc)"; } >"$log" 2>&1; then
    cat "$log" >&2
    say "the lab's build failed (log: build-lab/last-build.log)"
    exit 1
fi
"$root/build/bin/pucksim-runner" list >"$tree/experiments.txt"
mkdir -p "$out"
# Past the file size limit a write fails with EFBIG, which the assembly names.
trap '' XFSZ
node "$root/web/assemble.mjs" "$out" "$tree/bin" "$root" "$tree/experiments.txt"
say "the lab is in $out: open $out/index.html"
