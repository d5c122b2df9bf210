#!/usr/bin/env bash
# End-to-end scan ranges test: the test build of the program (a simulated stick hearing a narrow FM
# carrier on the 2 meter band, a capturing sound card) on a Wine virtual desktop inside Xvfb,
# driven from the keyboard by the test driver: Ctrl+Shift+E, Alt+A, the range typed into the range
# dialog, Enter; the range written to "scan ranges.txt"; Enter on its row starts finding signals.
# Usage: tests/e2e/run_ranges_e2e.sh WINDOWS_BUILD_DIR
# Prints one line per check and last "N passed, M failed"; exits non-zero when a check failed.
build=${1:?usage: run_ranges_e2e.sh WINDOWS_BUILD_DIR}
build=$(cd "$build" && pwd)
source "$(dirname "$0")/harness.sh"

for f in BrindlewicksSDR_test.exe bw_test_driver.exe bw_speech_hook.dll bw_menu_probe.dll; do
    if [[ ! -f $build/$f ]]; then check fail "$f is built"; finish; fi
done

e2e_begin ranges-e2e
cp "$build/BrindlewicksSDR_test.exe" "$build/bw_test_driver.exe" "$build/bw_speech_hook.dll" "$build/bw_menu_probe.dll" "$run/"

cat >"$work/scene.txt" <<'SCENE'
sticks 1
noise 0.02
nfm 146520000 tone=400 level=0.3
SCENE
# Not a first run: the radio starts on 2 meters in narrow FM with no question on the way.
printf '%s\r\n' "frequency=146.52" "volume=20" "band=ham2" "mode=nfm" "speak songs=off" "weather asked=yes" \
    "weather watch=off" "updates=off" >"$run/settings.txt"
: >"$work/control.txt"
results=$work/results.txt
W_results=$(wine_path "$results")
W_ranges=$(wine_path "$run/scan ranges.txt")
export BW_TEST_SCENE=$(wine_path "$work/scene.txt") BW_TEST_CONTROL=$(wine_path "$work/control.txt") \
    BW_TEST_SOUND=$(wine_path "$work/sound.wav")

steps=(
    start "$(wine_path "$run/BrindlewicksSDR_test.exe")"
    wait-window "Brindlewick's SDR" 40
    expect-control-text Status "narrow FM, playing, volume 20" 30

    # The window lists the built-in ranges; Alt+A opens the range dialog over it.
    keys ctrl+shift+e
    wait-dialog "Scan &ranges (Enter scans the one picked):" 10
    expect-list-row 0 "to" 5
    keys alt+a
    wait-dialog "S&tep in kHz (0.2 is 200 Hz):" 10
    type "Calling"
    keys alt+e type "146.580"
    speech-mark keys enter
    expect-said "Added Calling. Find signals looks at all of it at once." 10
    expect-file-contains "$W_ranges" "Calling	146520000	146580000	12500	nfm" 5

    # The added range is the last row and picked: Enter closes the window and finds signals in it.
    wait-dialog "Scan &ranges (Enter scans the one picked):" 10
    keys enter
    expect-control-text Status "finding signals in Calling" 15
    keys escape
    close
    wait-exit 20
)

timeout 150 wine explorer /desktop=bwranges,1024x768 "$run/bw_test_driver.exe" \
    --results "$W_results" --speech "$(wine_path "$work/speech.txt")" "${steps[@]}" >/dev/null 2>"$work/driver.err"

count_driver_results "$results"
[[ -n ${BW_E2E_KEEP:-} ]] && echo "note: the run's files are kept in $work"
finish
