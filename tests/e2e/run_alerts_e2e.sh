#!/usr/bin/env bash
# End-to-end internet alerts test: the test build of the program (a simulated stick hearing a wide
# FM station and a quiet weather channel, a capturing sound card) reading its alerts from
# WEATHER_FILE every 2 seconds, on a Wine virtual desktop inside Xvfb, driven from the keyboard by
# the test driver: the alert in effect at start-up is only said; a Tornado Warning added later
# switches the radio to 162.55 MHz with the chime; Ctrl+E goes back; Weather alerts heard lists both.
# Usage: tests/e2e/run_alerts_e2e.sh WINDOWS_BUILD_DIR
# Prints one line per check and last "N passed, M failed"; exits non-zero when a check failed.
build=${1:?usage: run_alerts_e2e.sh WINDOWS_BUILD_DIR}
build=$(cd "$build" && pwd)
source "$(dirname "$0")/harness.sh"

for f in BrindlewicksSDR_test.exe bw_test_driver.exe bw_speech_hook.dll bw_menu_probe.dll; do
    if [[ ! -f $build/$f ]]; then check fail "$f is built"; finish; fi
done

e2e_begin alerts-e2e
cp "$build/BrindlewicksSDR_test.exe" "$build/bw_test_driver.exe" "$build/bw_speech_hook.dll" "$build/bw_menu_probe.dll" "$run/"

# The air: the station the radio starts on, and a carrier whose tone the weather channel's filter
# takes away, so that the chime is all the sound card plays there.
cat >"$work/scene.txt" <<'SCENE'
sticks 1
noise 0.02
wfm 100700000 tone=1000 level=0.5
nfm 162550000 tone=15000 level=0.5
SCENE
# Not a first run, and the place is known: the poller asks about it at once.
printf '%s\r\n' "frequency=100.7" "volume=20" "band=fm" "mode=wfm" "home=38.8951,-77.0364" "speak songs=off" \
    "weather asked=yes" "weather watch=off" "updates=off" >"$run/settings.txt"
alert() {  # alert EVENT...: the service's answer with those alerts in effect
    local features="" event
    for event in "$@"; do
        [[ -n $features ]] && features+=", "
        features+="{\"type\": \"Feature\", \"properties\": {\"event\": \"$event\", \"status\": \"Actual\"}}"
    done
    printf '{"type": "FeatureCollection", "features": [%s]}\n' "$features"
}
alert "Flash Flood Warning" >"$work/alerts.json"
# When the driver marks it, a Tornado Warning joins the answer (renamed in, never read half-written).
( for _ in $(seq 1500); do
      if [[ -f $work/add-tornado ]]; then
          alert "Flash Flood Warning" "Tornado Warning" >"$work/alerts.new" && mv "$work/alerts.new" "$work/alerts.json"
          break
      fi
      sleep 0.1
  done ) &
: >"$work/control.txt"
results=$work/results.txt
W_sound=$(wine_path "$work/sound.wav")
export BW_TEST_SCENE=$(wine_path "$work/scene.txt") BW_TEST_CONTROL=$(wine_path "$work/control.txt") BW_TEST_SOUND=$W_sound
export WEATHER_FILE=$(wine_path "$work/alerts.json") WEATHER_EVERY=2

steps=(
    start "$(wine_path "$run/BrindlewicksSDR_test.exe")"
    wait-window "Brindlewick's SDR" 40
    expect-control-text Status "playing, volume 20" 30
    expect-said "Weather alert in effect: Flash Flood Warning. The weather channel is in the Band menu, Weather radio." 20
    expect-control-text Status "FM broadcast, 100.7 MHz, wide FM" 2

    speech-mark mark "$(wine_path "$work/add-tornado")"
    expect-said "Weather alert: Tornado Warning. Ctrl+E goes back." 20
    expect-control-text Status "Weather radio, 162.55 MHz, narrow FM, playing, volume 50" 20
    expect-beep "$W_sound" 659 523 10

    speech-mark keys ctrl+e
    expect-said "Back to FM broadcast, 100.7 MHz" 10
    expect-control-text Status "FM broadcast, 100.7 MHz, wide FM" 20
    expect-control-text Status "playing, volume 20" 20

    keys alt+w sleep 500 keys h
    wait-dialog "Weather alerts heard since the program opened, newest first:" 10
    expect-list-row 0 "Tornado Warning, internet, spoken, " 5
    expect-list-row 1 "Flash Flood Warning, internet, spoken, " 5
    keys escape
    close
    wait-exit 20
)

timeout 150 wine explorer /desktop=bwalerts,1024x768 "$run/bw_test_driver.exe" \
    --results "$(wine_path "$results")" --speech "$(wine_path "$work/speech.txt")" "${steps[@]}" >/dev/null 2>"$work/driver.err"

count_driver_results "$results"
[[ -n ${BW_E2E_KEEP:-} ]] && echo "note: the run's files are kept in $work"
finish
