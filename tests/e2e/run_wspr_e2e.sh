#!/usr/bin/env bash
# End-to-end test of the WSPR beacons window on the test build: two WSPR beacons on 20 meters,
# sent in every even minute of the wall clock, which the test build runs 20 s short of an even
# minute at its start. Ctrl+Shift+P opens the window, which listens on 20 meters; with "Say each
# beacon heard" on, the first whole turn (about two minutes in) is listed, spoken as one text and
# logged in WSPR\{date}.txt, with the farthest station in the status line; Escape goes back to the
# radio.
# Usage: tests/e2e/run_wspr_e2e.sh WINDOWS_BUILD_DIR
# Prints one line per check and last "N passed, M failed"; exits non-zero when a check failed.
build=${1:?usage: run_wspr_e2e.sh WINDOWS_BUILD_DIR}
build=$(cd "$build" && pwd)
source "$(dirname "$0")/harness.sh"

for f in BrindlewicksSDR_test.exe bw_test_driver.exe bw_speech_hook.dll bw_menu_probe.dll; do
    if [[ ! -f $build/$f ]]; then check fail "$f is built"; finish; fi
done

e2e_begin wspr-e2e
cp "$build/BrindlewicksSDR_test.exe" "$build/bw_test_driver.exe" "$build/bw_speech_hook.dll" "$build/bw_menu_probe.dll" "$run/"
cat >"$work/scene.txt" <<'SCENE'
sticks 1
noise 0.02
wspr 14095600 tone=1460 start=0.5 level=0.02 message=K1ABC FN42 37
wspr 14095600 tone=1540 start=1 level=0.02 message=G4XYZ IO91 23
SCENE
# Boston: the beacon in IO91 is the farther one.
printf '%s\r\n' "weather asked=yes" "weather watch=off" "updates=off" "home=42.3601,-71.0589" >"$run/settings.txt"
results=$work/results.txt
export BW_TEST_SCENE=$(wine_path "$work/scene.txt")
export BW_TEST_SOUND=$(wine_path "$work/sound.wav")
export BW_TEST_EVEN_MINUTE_IN=20

# The turn that begins 20 s after the start is decoded 114 s into it.
steps=(
    start "$(wine_path "$run/BrindlewicksSDR_test.exe")"
    wait-window "Brindlewick's SDR" 40
    expect-control-text Status ", playing" 20
    keys ctrl+shift+p
    wait-dialog "Beacons, newest first" 10
    expect-control-text Status "listening on 20 meters, 14.0956 MHz, a turn takes 2 minutes" 10
    keys alt+y keys space
    speech-mark
    expect-speech "K1ABC, grid FN42, 5 watts, " 140
    expect-control-text Status "2 beacons in the last turn, farthest G4XYZ at " 5
    keys alt+e keys enter
    expect-control-text Details "Sent: " 5
    speech-mark keys escape
    expect-said "Back to the radio" 10
    close
    wait-exit 20
)

timeout 220 wine explorer /desktop=bwwspr,1024x768 "$run/bw_test_driver.exe" \
    --results "$(wine_path "$results")" --speech "$(wine_path "$work/speech.txt")" "${steps[@]}" \
    >/dev/null 2>"$work/driver.err"

count_driver_results "$results"
# Both beacons of the turn in one spoken text, joined by ". ".
if grep -a "K1ABC, grid FN42, 5 watts, " "$work/speech.txt" 2>/dev/null | grep -aq '\. G4XYZ, grid IO91, 200 milliwatts, \|G4XYZ, grid IO91, 200 milliwatts, .*\. K1ABC'; then
    check ok "the turn's two beacons were spoken as one text"
else
    check fail "the turn's two beacons were spoken as one text"
fi
log=$(ls "$run/WSPR/"*.txt 2>/dev/null | head -1)
if [[ -n $log && $(basename "$log") =~ ^[0-9]{4}-[0-9]{2}-[0-9]{2}\.txt$ ]] &&
    grep -aEq ": K1ABC, grid FN42, 5 watts, [0-9,]+ miles [a-z]+, signal (minus|plus) [0-9]+ \(14[56][0-9] Hz above the dial\)" "$log" &&
    grep -aq ": G4XYZ, grid IO91, 200 milliwatts, " "$log"; then
    check ok "the day's WSPR log holds the turn's beacons"
else
    check fail "the day's WSPR log holds the turn's beacons"
fi
[[ -n ${BW_E2E_KEEP:-} ]] && echo "note: the run's files are kept in $work"
finish
