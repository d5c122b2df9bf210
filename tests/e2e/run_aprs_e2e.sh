#!/usr/bin/env bash
# End-to-end test of the APRS window on the test build: two stations send their packets on
# 144.39 MHz. Ctrl+Shift+A stops the radio and lists them newest first, each new station is
# spoken, Enter shows a station's details, the day's log APRS\{date}.txt holds the reports, and
# Escape gives the stick back to the radio ("Back to the radio").
# Usage: tests/e2e/run_aprs_e2e.sh WINDOWS_BUILD_DIR
# Prints one line per check and last "N passed, M failed"; exits non-zero when a check failed.
build=${1:?usage: run_aprs_e2e.sh WINDOWS_BUILD_DIR}
build=$(cd "$build" && pwd)
source "$(dirname "$0")/harness.sh"

for f in BrindlewicksSDR_test.exe bw_test_driver.exe bw_speech_hook.dll bw_menu_probe.dll; do
    if [[ ! -f $build/$f ]]; then check fail "$f is built"; finish; fi
done

e2e_begin aprs-e2e
cp "$build/BrindlewicksSDR_test.exe" "$build/bw_test_driver.exe" "$build/bw_speech_hook.dll" "$build/bw_menu_probe.dll" "$run/"
cat >"$work/scene.txt" <<'SCENE'
sticks 1
noise 0.02
wfm 100700000 tone=1000 level=0.5
aprs 144390000 source=N0CALL-9 every=4 start=1 level=0.3 info=!4903.50N/07201.75W>088/036
aprs 144390000 source=K1ABC every=4 start=2.5 level=0.3 info=>on the air
SCENE
printf '%s\r\n' "weather asked=yes" "weather watch=off" "updates=off" >"$run/settings.txt"
results=$work/results.txt
export BW_TEST_SCENE=$(wine_path "$work/scene.txt")
export BW_TEST_SOUND=$(wine_path "$work/sound.wav")

steps=(
    start "$(wine_path "$run/BrindlewicksSDR_test.exe")"
    wait-window "Brindlewick's SDR" 40
    expect-control-text Status ", playing" 30

    # The only stick goes from the radio to the APRS job.
    speech-mark keys ctrl+shift+a
    wait-dialog "Stations heard, newest first:" 10
    expect-control-text Status "listening on 144.39 MHz" 10
    expect-speech "N0CALL-9, car, heading east at 41 mph" 15
    expect-speech "K1ABC, status: on the air" 15
    expect-list-row 0 ", K1ABC, status: on the air" 5
    expect-control-text Status "2 stations, " 5
    # The selection stayed on the first station heard, now below the second.
    keys enter
    expect-control-text Details "Call sign: N0CALL-9" 5

    speech-mark keys escape
    expect-said "Back to the radio" 10
    expect-control-text Status ", playing" 20
    close
    wait-exit 20
)

timeout 120 wine explorer /desktop=bwaprs,1024x768 "$run/bw_test_driver.exe" \
    --results "$(wine_path "$results")" --speech "$(wine_path "$work/speech.txt")" "${steps[@]}" \
    >/dev/null 2>"$work/driver.err"

count_driver_results "$results"
log=$(ls "$run/APRS/"*.txt 2>/dev/null | head -1)
if [[ -n $log ]] && grep -aq ": N0CALL-9, car, heading east at 41 mph" "$log" &&
    grep -aq "Sent: !4903.50N/07201.75W>088/036" "$log" && grep -aq ": K1ABC, status: on the air" "$log"; then
    check ok "the day's APRS log holds the reports"
else
    check fail "the day's APRS log holds the reports"
fi
[[ -n ${BW_E2E_KEEP:-} ]] && echo "note: the run's files are kept in $work"
finish
