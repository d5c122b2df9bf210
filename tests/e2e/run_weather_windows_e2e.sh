#!/usr/bin/env bash
# End-to-end test of the Weather menu's three choice windows: the test build of the program on two
# simulated sticks with the weather watch on and the user's place in Travis County, Texas. From the
# keyboard: Tornado Warning and, a group further down, Flash Flood Warning are unchecked in the
# Alert checklist; 162.475 is fixed in the Weather watch channel window, whose Now field then shows
# the running watch listening there; Trinity County is ticked beside Travis County. settings.txt
# holds the three choices after the program closes, and a second run opens each window on them.
# Usage: tests/e2e/run_weather_windows_e2e.sh WINDOWS_BUILD_DIR
# Prints one line per check and last "N passed, M failed"; exits non-zero when a check failed.
build=${1:?usage: run_weather_windows_e2e.sh WINDOWS_BUILD_DIR}
build=$(cd "$build" && pwd)
source "$(dirname "$0")/harness.sh"

for f in BrindlewicksSDR_test.exe bw_test_driver.exe bw_speech_hook.dll bw_menu_probe.dll; do
    if [[ ! -f $build/$f ]]; then check fail "$f is built"; finish; fi
done

e2e_begin weather-windows-e2e 281 320
cp "$build/BrindlewicksSDR_test.exe" "$build/bw_test_driver.exe" "$build/bw_speech_hook.dll" "$build/bw_menu_probe.dll" "$run/"

cat >"$work/scene.txt" <<'SCENE'
sticks 2
noise 0.02
wfm 100700000 tone=1000 level=0.5
SCENE
# A fixed channel: the watch listens at once, without a search.
printf '%s\r\n' "frequency=100.7" "volume=20" "band=fm" "mode=wfm" "home=30.33,-97.78" "speak songs=off" \
    "weather asked=yes" "weather watch=on" "weather watch channel=162550000" "updates=off" >"$run/settings.txt"
printf '{"type": "FeatureCollection", "features": []}\n' >"$work/alerts.json"
: >"$work/control.txt"
W_settings=$(wine_path "$run/settings.txt")
export BW_TEST_SCENE=$(wine_path "$work/scene.txt") BW_TEST_CONTROL=$(wine_path "$work/control.txt")
export BW_TEST_SOUND=$(wine_path "$work/sound.wav")
export WEATHER_FILE=$(wine_path "$work/alerts.json") WEATHER_EVERY=60
program=$(wine_path "$run/BrindlewicksSDR_test.exe")
checklist_label="Alerts that speak and wake you (Space checks or unchecks):"
counties_label="Counties (Space checks or unchecks):"

first_run=(
    start "$program"
    wait-window "Brindlewick's SDR" 40
    expect-control-text Status "playing, volume 20" 30

    keys alt+w sleep 300 keys a
    wait-dialog "$checklist_label" 10
    expect-list-row 2 "Tornado Warning, checked" 5
    keys down,down speech-mark keys space
    expect-said "not checked" 5
    keys pagedown,down speech-mark keys space
    expect-said "not checked" 5
    expect-list-row 8 "Flash Flood Warning, not checked" 5
    speech-mark keys enter
    expect-said "34 alerts checked." 5
    expect-file-contains "$W_settings" "alert checklist=Tornado Watch,Severe Thunderstorm Watch," 5

    keys alt+w sleep 300 keys c
    wait-dialog "Weather watch channel:" 10
    expect-list-row 7 "162.550" 5
    keys up,up,up speech-mark keys enter
    expect-said "Weather watch channel: 162.475." 5
    expect-file-contains "$W_settings" "weather watch channel=162475000" 5
    keys alt+w sleep 300 keys c
    wait-dialog "Listening to 162.475 on " 10
    keys escape

    keys alt+w sleep 300 keys t
    wait-dialog "$counties_label" 10
    keys down speech-mark keys space
    expect-said "checked" 5
    speech-mark keys enter
    expect-said "2 counties checked." 5
    close
    wait-exit 20
    expect-file-contains "$W_settings" "weather watch counties=48453,48455" 5
)

second_run=(
    start "$program"
    wait-window "Brindlewick's SDR" 40
    expect-control-text Status "playing, volume 20" 30

    keys alt+w sleep 300 keys a
    wait-dialog "$checklist_label" 10
    expect-list-row 2 "Tornado Warning, not checked" 5
    expect-list-row 8 "Flash Flood Warning, not checked" 5
    speech-mark keys escape
    expect-said "34 alerts checked." 5

    # Up from the saved channel's row is the one before it.
    keys alt+w sleep 300 keys c
    wait-dialog "Weather watch channel:" 10
    keys up speech-mark keys enter
    expect-said "Weather watch channel: 162.450." 5

    # The list opens on the first checked county of the state, Travis County.
    keys alt+w sleep 300 keys t
    wait-dialog "$counties_label" 10
    speech-mark keys space
    expect-said "not checked" 5
    speech-mark keys escape
    expect-said "1 county checked." 5
    close
    wait-exit 20
)

results=$work/results.txt
timeout 150 wine explorer /desktop=bwweather,1024x768 "$run/bw_test_driver.exe" \
    --results "$(wine_path "$results")" --speech "$(wine_path "$work/speech.txt")" "${first_run[@]}" >/dev/null 2>"$work/driver.err"
count_driver_results "$results"
grep -q $'^weather watch channel=162475000\r$' "$run/settings.txt" && check ok "settings.txt keeps the fixed channel" ||
    check fail "settings.txt keeps the fixed channel"

results2=$work/results2.txt
: >"$work/speech.txt"
timeout 120 wine explorer /desktop=bwweather,1024x768 "$run/bw_test_driver.exe" \
    --results "$(wine_path "$results2")" --speech "$(wine_path "$work/speech.txt")" "${second_run[@]}" >/dev/null 2>>"$work/driver.err"
count_driver_results "$results2"
grep -q $'^weather watch counties=48455\r$' "$run/settings.txt" && check ok "the second run's change is saved" ||
    check fail "the second run's change is saved"
[[ -n ${BW_E2E_KEEP:-} ]] && echo "note: the run's files are kept in $work"
finish
