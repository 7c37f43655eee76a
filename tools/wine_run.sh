#!/bin/sh
# Runs a Windows test program under wine: headless, quiet, in a wine prefix of
# its own that is created on first use (ctest names it inside the build
# folder). Used as the cross-compiling emulator of the Windows build.
#
#   wine_run.sh PREFIX PROGRAM [ARGUMENTS...]
#
# The exit status is the program's. Several copies may start at once (ctest
# runs tests in parallel): the first one builds the prefix under a lock and the
# others wait for it.
set -eu
[ $# -ge 2 ] || { echo "usage: $0 PREFIX PROGRAM [ARGUMENTS...]" >&2; exit 2; }
prefix=$1
shift

# Only 64-bit programs run here, so the 64-bit loader alone is enough.
if [ -x /usr/lib/wine/wine64 ]; then
    wine=/usr/lib/wine/wine64
elif command -v wine64 >/dev/null 2>&1; then
    wine=wine64
else
    wine=wine
fi
server=wineserver
[ -x /usr/lib/wine/wineserver64 ] && server=/usr/lib/wine/wineserver64

export WINEPREFIX="$prefix"
export WINEARCH=win64
export WINEDEBUG=-all
# No Mono or Gecko installer prompts and no desktop menu entries; with no
# display variable wine never tries to open a window.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY

# The prefix is ready when its stamp names the running wine; a stamp of
# another wine version or a prefix left half-built by an interrupted run is
# built again.
version=$("$wine" --version 2>/dev/null || echo unknown)
stamp="$prefix/.keldi-prefix-ready"
if [ "$(cat "$stamp" 2>/dev/null || true)" != "$version" ]; then
    mkdir -p "$(dirname "$prefix")"
    (
        flock 9
        if [ "$(cat "$stamp" 2>/dev/null || true)" != "$version" ]; then
            # A server still running on the old prefix would write into the new one.
            [ ! -d "$prefix" ] || "$server" -w
            rm -rf "$prefix"
            log="$prefix.log"
            if ! "$wine" wineboot --init >"$log" 2>&1; then
                echo "wine_run.sh: creating the wine prefix $prefix failed:" >&2
                cat "$log" >&2
                exit 1
            fi
            # Let the server write the registry before anyone uses the prefix.
            "$server" -w
            echo "$version" >"$stamp"
        fi
    ) 9>"$prefix.lock"
fi

exec "$wine" "$@"
