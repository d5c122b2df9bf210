#!/usr/bin/env bash
# End-to-end test of the Wireless sensors window on the test build: a tower sensor sends every
# 10 seconds on 433.92 MHz. With one stick playing the radio, Ctrl+Shift+W takes the stick for
# the sensors job; the sensor is listed at its second hearing and "New sensor: {}" is said;
# naming it in the name field writes "sensor names.txt" and says "Named {}"; the Sensors folder
# holds today's log; Escape says "Back to the radio" and the radio plays again.
# Usage: tests/e2e/run_sensors_e2e.sh WINDOWS_BUILD_DIR
# Prints one line per check and last "N passed, M failed"; exits non-zero when a check failed.
build=${1:?usage: run_sensors_e2e.sh WINDOWS_BUILD_DIR}
build=$(cd "$build" && pwd)
source "$(dirname "$0")/harness.sh"

for f in BrindlewicksSDR_test.exe bw_test_driver.exe bw_speech_hook.dll bw_menu_probe.dll; do
    if [[ ! -f $build/$f ]]; then check fail "$f is built"; finish; fi
done

e2e_begin sensors-e2e
cp "$build/BrindlewicksSDR_test.exe" "$build/bw_test_driver.exe" "$build/bw_speech_hook.dll" "$build/bw_menu_probe.dll" "$run/"
cat >"$work/scene.txt" <<'SCENE'
sticks 1
noise 0.02
wfm 100700000 tone=1000 level=0.5
ook 433920000 kind=tower id=4660 channel=A temperature=22.5 humidity=45 every=10 start=1 level=0.3
SCENE
printf '%s\r\n' "weather asked=yes" "weather watch=off" "updates=off" >"$run/settings.txt"
results=$work/results.txt
export BW_TEST_SCENE=$(wine_path "$work/scene.txt")
export BW_TEST_SOUND=$(wine_path "$work/sound.wav")

steps=(
    start "$(wine_path "$run/BrindlewicksSDR_test.exe")"
    wait-window "Brindlewick's SDR" 40
    expect-control-text Status ", playing" 30

    # The only stick goes from the radio to the sensors job.
    speech-mark keys ctrl+shift+w
    wait-dialog "Sensors heard, yours first:" 10
    expect-control-text Status "listening on 433.92 MHz" 15
    expect-said "New sensor: AcuRite tower sensor 4660, channel A" 30
    expect-list-row 0 "AcuRite tower sensor 4660, channel A: 73 degrees, 45 percent humidity" 5
    expect-control-text Status "1 sensor, listening on 433.92 MHz" 5

    # Named in the name field: the first row stays chosen.
    speech-mark keys alt+n type "Porch" keys enter
    expect-said "Named Porch" 5
    expect-file-contains "$(wine_path "$run/sensor names.txt")" "Porch" 5
    expect-list-row 0 "Porch: 73 degrees" 15

    speech-mark keys escape
    expect-said "Back to the radio" 10
    expect-control-text Status ", playing" 20
    close
    wait-exit 20
)

timeout 120 wine explorer /desktop=bwsensors,1024x768 "$run/bw_test_driver.exe" \
    --results "$(wine_path "$results")" --speech "$(wine_path "$work/speech.txt")" "${steps[@]}" \
    >/dev/null 2>"$work/driver.err"

count_driver_results "$results"
log=$(ls "$run/Sensors/"*.txt 2>/dev/null | head -1)
if [[ -n $log && $(basename "$log") =~ ^[0-9]{4}-[0-9]{2}-[0-9]{2}\.txt$ ]] &&
    grep -aq ": New sensor: AcuRite tower sensor 4660, channel A: 73 degrees, 45 percent humidity" "$log"; then
    check ok "today's sensor log holds the new sensor"
else
    check fail "today's sensor log holds the new sensor"
fi
[[ -n ${BW_E2E_KEEP:-} ]] && echo "note: the run's files are kept in $work"
finish
