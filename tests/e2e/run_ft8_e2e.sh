#!/usr/bin/env bash
# End-to-end test of the FT8 window on the test build: two FT8 signals on 20 meters, sent in
# every 15-second slot of the wall clock. Ctrl+Shift+F opens the window, which listens on 20
# meters; with "Say each message" on, the first whole turn is spoken as one text and logged in
# FT8\{date}.txt; Enter on another band restarts there; Escape goes back to the radio, which plays.
# Usage: tests/e2e/run_ft8_e2e.sh WINDOWS_BUILD_DIR
# Prints one line per check and last "N passed, M failed"; exits non-zero when a check failed.
build=${1:?usage: run_ft8_e2e.sh WINDOWS_BUILD_DIR}
build=$(cd "$build" && pwd)
source "$(dirname "$0")/harness.sh"

for f in BrindlewicksSDR_test.exe bw_test_driver.exe bw_speech_hook.dll bw_menu_probe.dll; do
    if [[ ! -f $build/$f ]]; then check fail "$f is built"; finish; fi
done

e2e_begin ft8-e2e 241 280
cp "$build/BrindlewicksSDR_test.exe" "$build/bw_test_driver.exe" "$build/bw_speech_hook.dll" "$build/bw_menu_probe.dll" "$run/"
cat >"$work/scene.txt" <<'SCENE'
sticks 1
noise 0.02
ft8 14074000 tone=1200 start=0.5 level=0.01 message=CQ K1ABC FN42
ft8 14074000 tone=1700 start=0.8 level=0.01 message=CQ W9XYZ EN37
SCENE
# Without a choice a fresh start asks how updates are handled first; this test doesn't.
printf 'updates=off\r\n' >"$run/settings.txt"
results=$work/results.txt
export BW_TEST_SCENE=$(wine_path "$work/scene.txt")
export BW_TEST_SOUND=$(wine_path "$work/sound.wav")

# A turn is decoded when the next one begins: the first whole slot ends at most 30 s after the
# listener starts.
steps=(
    start "$(wine_path "$run/BrindlewicksSDR_test.exe")"
    wait-window "Brindlewick's SDR" 40
    wait-dialog "Set where you are now?" 40 sleep 500 keys n
    expect-control-text Status ", playing" 30
    keys ctrl+shift+f
    wait-dialog "Messages, newest first" 10
    expect-control-text Status "listening on 20 meters, 14.074 MHz" 10
    keys alt+y keys space
    speech-mark
    expect-speech "calls CQ, grid" 40
    expect-control-text Status "2 messages in the last turn" 5
    keys alt+b keys down keys enter
    expect-said "Listening on 17 meters, 18.1 MHz" 5
    expect-control-text Status "listening on 17 meters, 18.1 MHz" 10
    keys escape
    expect-said "Back to the radio" 10
    expect-control-text Status ", playing" 20
    close
    wait-exit 20
)

timeout 150 wine explorer /desktop=bwft8,1024x768 "$run/bw_test_driver.exe" \
    --results "$(wine_path "$results")" --speech "$(wine_path "$work/speech.txt")" "${steps[@]}" \
    >/dev/null 2>"$work/driver.err"

count_driver_results "$results"
# Both messages of the turn in one spoken text, joined by ". ".
if grep -a "K1ABC calls CQ, grid FN42" "$work/speech.txt" 2>/dev/null | grep -aq "W9XYZ calls CQ, grid EN37" &&
    grep -a "K1ABC calls CQ" "$work/speech.txt" | grep -aq '\. '; then
    check ok "the turn's two messages were spoken as one text"
else
    check fail "the turn's two messages were spoken as one text"
fi
# The tone as heard: the stick's IF steps of about 6.9 Hz move it a little.
log=$(ls "$run/FT8/"*.txt 2>/dev/null | head -1)
if [[ -n $log && $(basename "$log") =~ ^[0-9]{4}-[0-9]{2}-[0-9]{2}\.txt$ ]] && grep -aEq ": CQ K1ABC FN42 \(K1ABC calls CQ, grid FN42\), 12[0-9]{2} Hz" "$log" &&
    grep -aq ": CQ W9XYZ EN37 (" "$log"; then
    check ok "the day's FT8 log holds the turn's entries"
else
    check fail "the day's FT8 log holds the turn's entries"
fi
[[ -n ${BW_E2E_KEEP:-} ]] && echo "note: the run's files are kept in $work"
finish
