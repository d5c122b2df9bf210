#!/usr/bin/env bash
# End-to-end weather watch test: the test build of the program on two simulated sticks, the user's
# place near the middle of Travis County, Texas, and a weather radio station on 162.475 MHz sending
# a Tornado Warning for Travis County (048453) every minute; the other six weather channels carry
# noise. The second stick finds the station, hears the alert and the program says it once and
# switches the main radio there with the chime; the repeat a minute later says nothing; Weather
# alerts heard lists the entry; Ctrl+E goes back; unplugging the second stick says so once.
# Usage: tests/e2e/run_wxwatch_e2e.sh WINDOWS_BUILD_DIR
# Prints one line per check and last "N passed, M failed"; exits non-zero when a check failed.
build=${1:?usage: run_wxwatch_e2e.sh WINDOWS_BUILD_DIR}
build=$(cd "$build" && pwd)
source "$(dirname "$0")/harness.sh"

for f in BrindlewicksSDR_test.exe bw_test_driver.exe bw_speech_hook.dll bw_menu_probe.dll; do
    if [[ ! -f $build/$f ]]; then check fail "$f is built"; finish; fi
done

e2e_begin wxwatch-e2e 241 280
cp "$build/BrindlewicksSDR_test.exe" "$build/bw_test_driver.exe" "$build/bw_speech_hook.dll" "$build/bw_menu_probe.dll" "$run/"

cat >"$work/scene.txt" <<'SCENE'
sticks 2
noise 0.02
wfm 100700000 tone=1000 level=0.5
same 162475000 header=ZCZC-WXR-TOR-048453+0030-1051700-KEWX/NWS- start=25 every=60 level=0.5
SCENE
# The alert ends at 17:30 UTC: the program's local time is UTC here.
export TZ=UTC
printf '%s\r\n' "frequency=100.7" "volume=20" "band=fm" "mode=wfm" "home=30.33,-97.78" "speak songs=off" \
    "weather asked=yes" "weather watch=on" "updates=off" >"$run/settings.txt"
# The internet has no alert in effect.
printf '{"type": "FeatureCollection", "features": []}\n' >"$work/alerts.json"
: >"$work/control.txt"
results=$work/results.txt
W_sound=$(wine_path "$work/sound.wav")
W_control=$(wine_path "$work/control.txt")
export BW_TEST_SCENE=$(wine_path "$work/scene.txt") BW_TEST_CONTROL=$W_control BW_TEST_SOUND=$W_sound
export WEATHER_FILE=$(wine_path "$work/alerts.json") WEATHER_EVERY=2
alert="Weather radio alert: Tornado Warning for Travis County until 5:30 PM. Ctrl+E goes back."

steps=(
    start "$(wine_path "$run/BrindlewicksSDR_test.exe")"
    wait-window "Brindlewick's SDR" 40
    expect-control-text Status "playing, volume 20" 30
    expect-said "Weather watch: 162.475 found." 40
    speech-mark
    expect-said "$alert" 60
    expect-control-text Status "Weather radio, 162.475 MHz, narrow FM, playing, volume 50" 20
    expect-beep "$W_sound" 659 523 10
    # The station's repeat a minute later is recognised.
    speech-mark sleep 65000
    expect-not-said "$alert"

    keys alt+w sleep 500 keys h
    wait-dialog "Weather alerts heard since the program opened, newest first:" 10
    expect-list-row 0 "Tornado Warning for Travis County, weather radio, spoken, " 5
    keys escape

    speech-mark keys ctrl+e
    expect-said "Back to FM broadcast, 100.7 MHz" 10
    expect-control-text Status "playing, volume 20" 20

    speech-mark write "$W_control" "unplug 2"
    expect-said "Realtek RTL2838UHIDIR unplugged. Weather watch stopped until it's back." 10
    sleep 6000
    expect-not-said "Realtek RTL2838UHIDIR unplugged."
    close
    wait-exit 20
)

timeout 260 wine explorer /desktop=bwwxwatch,1024x768 "$run/bw_test_driver.exe" \
    --results "$(wine_path "$results")" --speech "$(wine_path "$work/speech.txt")" "${steps[@]}" >/dev/null 2>"$work/driver.err"

count_driver_results "$results"
[[ -n ${BW_E2E_KEEP:-} ]] && echo "note: the run's files are kept in $work"
finish
