#!/usr/bin/env bash
# End-to-end planes test: the test build of the program on one simulated stick hearing a station
# and six planes around the home place of settings.txt, three sending Mode S on 1090 MHz and three
# UAT on 978 MHz, on a Wine virtual desktop inside Xvfb, driven from the keyboard by the test
# driver: Ctrl+J pauses the radio and opens the Planes overhead window with its plane-logs
# question, the planes come closest first and the near one is announced, Enter, Ctrl+S, the
# 978 MHz box, the Talking planes list with its session report, the stick unplugged and plugged
# back, F8 back to the radio; the plane logs, the report and the records. A second run closes
# the program with the planes window open, after Escape has given the radio back once.
# Usage: tests/e2e/run_planes_e2e.sh WINDOWS_BUILD_DIR
# Prints one line per check and last "N passed, M failed"; exits non-zero when a check failed.
build=${1:?usage: run_planes_e2e.sh WINDOWS_BUILD_DIR}
build=$(cd "$build" && pwd)
source "$(dirname "$0")/harness.sh"

for f in BrindlewicksSDR_test.exe bw_test_driver.exe bw_speech_hook.dll bw_menu_probe.dll; do
    if [[ ! -f $build/$f ]]; then check fail "$f is built"; finish; fi
done

e2e_begin planes-e2e
cp "$build/BrindlewicksSDR_test.exe" "$build/bw_test_driver.exe" "$build/bw_speech_hook.dll" "$build/bw_menu_probe.dll" "$run/"

# Home is Pittsburgh (40.4356, -79.9641). On 1090 MHz: N101AB 10 miles north, N102AB 40 miles
# east, N103AB 80 miles south; on 978 MHz: N201UA 5 miles west, N202UA 30 miles north, N203UA
# 60 miles west. They fly slowly, so that their distances hold while the test runs. No station:
# the scene's FM and AM transmitters know no band of their own and would be heard on 1090 MHz
# too; the radio plays noise.
cat >"$work/scene.txt" <<'SCENE'
sticks 1
noise 0.01
modes A10001 lat=40.5804 lon=-79.9641 alt=5000 call=N101AB speed=60 heading=90 level=0.5
modes A10002 lat=40.4356 lon=-79.2041 alt=24000 call=N102AB speed=60 heading=0 climb=1500 level=0.5 every=0.4
modes A10003 lat=39.2776 lon=-79.9641 alt=36000 call=N103AB speed=60 heading=180 level=0.5 every=0.6
uat A20001 lat=40.4356 lon=-80.0591 alt=2500 call=N201UA speed=40 heading=0 level=0.5
uat A20002 lat=40.8698 lon=-79.9641 alt=4500 call=N202UA speed=40 heading=90 level=0.5 every=0.7
uat A20003 lat=40.4356 lon=-81.1041 alt=6500 call=N203UA speed=40 heading=180 level=0.5 every=0.9
SCENE
printf '%s\r\n' "frequency=100.7" "volume=20" "band=fm" "mode=wfm" "home=40.4356,-79.9641" "home zip=15213" \
    "speak songs=off" "weather asked=yes" "weather watch=off" "updates=off" >"$run/settings.txt"
: >"$work/control.txt"
results=$work/results.txt
W_settings=$(wine_path "$run/settings.txt")
W_control=$(wine_path "$work/control.txt")
export BW_TEST_SCENE=$(wine_path "$work/scene.txt") BW_TEST_CONTROL=$W_control
export BW_TEST_SOUND=$(wine_path "$work/sound.wav")

steps=(
    start "$(wine_path "$run/BrindlewicksSDR_test.exe")"
    wait-window "Brindlewick's SDR" 40
    expect-control-text Status ", playing" 30

    # Ctrl+J: the radio stops for the planes job's stick, and the logs are asked about once.
    speech-mark keys ctrl+j
    wait-dialog "Keep a log file for each plane you hear?" 20
    expect-control-text Status "stopped" 5
    keys y
    expect-file-contains "$W_settings" "plane logs=on" 5
    wait-dialog "Planes, closest first" 10
    expect-window-text Status "listening" 15

    # Closest first; only the plane within 25 miles is spoken by itself.
    expect-list-row 0 "N101AB" 20
    expect-list-row 1 "N102AB" 5
    expect-list-row 2 "N103AB" 5
    expect-window-text Status "3 planes, 3 with a position, listening, " 5
    expect-speech "N101AB, 10 miles north, 5,000 feet, heading east" 5
    expect-no-speech "N102AB"
    expect-no-speech "N103AB"
    keys enter
    expect-window-text Details "Flight number as sent: N101AB" 5
    expect-window-text Details "Tail number: " 1
    speech-mark keys ctrl+s
    expect-speech "N101AB, 10 miles north" 5

    # The 978 MHz box: a new listener, the UAT planes, the near one announced.
    speech-mark keys alt+s keys space
    expect-said "Listening on 978 MHz for small planes" 5
    expect-file-contains "$W_settings" "planes on 978=on" 5
    expect-window-text Status "listening on 978 MHz for small planes" 15
    expect-list-row 0 "N201UA" 20
    expect-list-row 1 "N202UA" 5
    expect-list-row 2 "N203UA" 5
    expect-speech "N201UA, 5 miles west, 2,500 feet, heading north" 5

    # The Talking planes list shows them; Ctrl+R there writes the session report.
    keys ctrl+shift+k
    wait-dialog "Planes heard now, closest first" 10
    expect-list-row 0 "N201UA" 10
    speech-mark keys ctrl+r
    expect-said "Session report saved. Opening it." 10
    keys escape
    wait-dialog "Planes, closest first" 10

    # The stick goes and comes back.
    speech-mark write "$W_control" "unplug 1"
    expect-speech "unplugged. Planes stopped until it's back." 10
    expect-window-text Status "unplugged" 5
    # The tries that follow, one every 2 seconds, add nothing to that sentence.
    sleep 5000
    expect-not-said "Radio not found. Plug it in, and it starts by itself."
    speech-mark write "$W_control" "plug-back 1"
    expect-speech "plugged back in. Planes is back on it." 15
    expect-window-text Status "listening on 978 MHz for small planes" 10

    # F8 closes the planes side and the radio plays again.
    speech-mark keys f8
    expect-said "Planes and ACARS closed." 10
    expect-control-text Status ", playing" 20
    close
    wait-exit 20
)
again=(
    start "$(wine_path "$run/BrindlewicksSDR_test.exe")"
    wait-window "Brindlewick's SDR" 40
    expect-control-text Status ", playing" 30
    # No question this time; Escape gives the radio back.
    speech-mark keys ctrl+j
    wait-dialog "Planes, closest first" 10
    expect-window-text Status "listening on 978 MHz for small planes" 15
    expect-no-speech "Keep a log file"
    speech-mark keys escape
    expect-said "Back to the radio" 10
    expect-control-text Status ", playing" 20
    # Closing the program with the window open and planes heard writes the report too.
    keys ctrl+j
    wait-dialog "Planes, closest first" 10
    expect-list-row 0 "N201UA" 20
    close
    wait-exit 20
)

timeout 150 wine explorer /desktop=bwplanes,1024x768 "$run/bw_test_driver.exe" \
    --results "$(wine_path "$results")" --speech "$(wine_path "$work/speech.txt")" "${steps[@]}" \
    >/dev/null 2>"$work/driver.err"
reports_after_first=$(ls "$run/Plane reports" 2>/dev/null | grep -c '^Planes and ACARS report, ')
timeout 90 wine explorer /desktop=bwplanes,1024x768 "$run/bw_test_driver.exe" \
    --results "$(wine_path "$results")" --speech "$(wine_path "$work/speech.txt")" "${again[@]}" \
    >/dev/null 2>>"$work/driver.err"

count_driver_results "$results"

# A log for each plane, with its first line and the closing "Stopped listening".
for sign in N101AB N102AB N103AB N201UA N202UA N203UA; do
    log=$(grep -l "$sign" "$run/Plane logs"/*.txt 2>/dev/null | head -1)
    if [[ -n $log ]] && [[ -n $(head -1 "$log" | tr -d '\r') ]] && grep -q 'Stopped listening' "$log"; then
        check ok "the plane logs hold $sign from its first line to \"Stopped listening\""
    else
        check fail "the plane logs hold $sign from its first line to \"Stopped listening\""
    fi
done
reports=$(ls "$run/Plane reports" 2>/dev/null | grep -c '^Planes and ACARS report, ')
if [[ $reports_after_first -ge 1 ]] && grep -qs "^Planes heard: 6 (6 overhead" "$run/Plane reports"/"Planes and ACARS report, "*.txt; then
    check ok "the first run's session report counts its six planes"
else
    check fail "the first run's session report counts its six planes"
fi
if [[ $reports -gt $reports_after_first ]]; then
    check ok "closing the program with the planes window open wrote another report"
else
    check fail "closing the program with the planes window open wrote another report"
fi
if [[ -s "$run/Plane reports/Plane records.txt" ]]; then
    check ok "the sessions wrote \"Plane records.txt\""
else
    check fail "the sessions wrote \"Plane records.txt\""
fi
[[ -n ${BW_E2E_KEEP:-} ]] && echo "note: the run's files are kept in $work"
finish
