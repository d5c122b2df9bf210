# Shared by the end-to-end scripts (sourced): the count of checks, a work folder, a fresh Wine
# prefix and an Xvfb display for a Wine virtual desktop, and the clean-up at exit.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
artifacts=$root/test-artifacts
mkdir -p "$artifacts"

passed=0
failed=0
check() {  # check ok|fail text
    if [[ $1 == ok ]]; then passed=$((passed + 1)); echo "PASS $2"; else failed=$((failed + 1)); echo "FAIL $2"; fi
}
finish() {
    # What the test build said on its error output (scene lines it couldn't read, say) explains
    # many a failure; the work folder with driver.err goes at exit.
    if [[ $failed -gt 0 && -s ${work:-}/driver.err ]]; then
        grep -a '^test build: ' "$work/driver.err" | head -20 | sed 's/^/note: /'
    fi
    echo "$passed passed, $failed failed"
    [[ $failed -eq 0 && $passed -gt 0 ]]
    exit $?
}

# The Windows name of a Unix path through Wine's Z: drive, which maps "/". Worked out here rather
# than by winepath, a Wine program of its own that can come back empty on a busy machine; an empty
# scene path leaves the program hearing only noise.
wine_path() {
    local path
    path=$(realpath -m -s -- "$1") || return 1
    printf 'Z:%s\n' "${path//\//\\}"
}

# count_driver_results FILE: the test driver's "PASS …" and "FAIL …" lines as checks, its notes shown.
count_driver_results() {
    if [[ -f $1 ]]; then
        while IFS= read -r line; do
            line=${line%$'\r'}
            case $line in
                PASS\ *) check ok "${line#PASS }" ;;
                FAIL\ *) check fail "${line#FAIL }" ;;
                note:*) echo "$line" ;;
            esac
        done <"$1"
    else
        check fail "the test driver ran and wrote its results"
    fi
}

e2e_cleanup() {
    wineserver -k >/dev/null 2>&1 || true
    [[ -n ${xvfb_pid:-} ]] && kill "$xvfb_pid" >/dev/null 2>&1
    [[ -n ${BW_E2E_KEEP:-} ]] || rm -rf "$work"
}

# e2e_begin NAME: makes $work with the program's own folder $run inside (its settings.txt goes
# there, not into the build), a fresh prefix in $WINEPREFIX, and an Xvfb on a display it finds free
# itself, so that scripts can run side by side.
e2e_begin() {
    work=$(mktemp -d "/tmp/bw-$1.XXXXXX")
    run=$work/run
    mkdir -p "$run"
    # A presets.txt keeps the first run's question about other programs' presets away; a script
    # that asks for that question removes it.
    printf '%s\r\n' "# Brindlewick's SDR preset banks" $'bank\t-\t10\t-\tQuick presets' >"$run/presets.txt"
    export WINEPREFIX=${BW_E2E_PREFIX:-$work/prefix}
    export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    display=
    xvfb_pid=
    trap e2e_cleanup EXIT
    # Xvfb takes the first display it can lock and writes its number on descriptor 3.
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
    [[ -s $work/display ]] && display=:$(head -n 1 "$work/display")
    if [[ -z $display ]]; then check fail "a free X display for Xvfb"; finish; fi
    export DISPLAY=$display
    for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
    "$root/scripts/wine-prefix" "$WINEPREFIX" x11
}
