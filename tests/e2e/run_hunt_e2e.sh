#!/usr/bin/env bash
# End-to-end control-channel hunt: the test build of the program (a simulated stick hearing two
# P25 control channels of the bank "County", a capturing sound card) on a Wine virtual desktop
# inside Xvfb. Playing the first channel learns it as a control channel; when its transmitter is
# switched off, the radio moves round the bank to the second and says so.
# Usage: tests/e2e/run_hunt_e2e.sh WINDOWS_BUILD_DIR
# Prints one line per check and last "N passed, M failed"; exits non-zero when a check failed.
build=${1:?usage: run_hunt_e2e.sh WINDOWS_BUILD_DIR}
build=$(cd "$build" && pwd)
source "$(dirname "$0")/harness.sh"

for f in BrindlewicksSDR_test.exe bw_test_driver.exe bw_speech_hook.dll bw_menu_probe.dll; do
    if [[ ! -f $build/$f ]]; then check fail "$f is built"; finish; fi
done

e2e_begin hunt-e2e
cp "$build/BrindlewicksSDR_test.exe" "$build/bw_test_driver.exe" "$build/bw_speech_hook.dll" "$build/bw_menu_probe.dll" "$run/"

# The air: two control channels of one system, noise elsewhere.
cat >"$work/scene.txt" <<'SCENE'
sticks 1
noise 0.02
p25 851012500 nac=293 id=1,851006250,6250
p25 852000000 nac=293 id=1,851006250,6250
SCENE
# The bank holds both, neither learned yet; not a first run, the radio starts on the first.
printf '%s\r\n' "# Brindlewick's SDR preset banks" $'bank\t-\t10\t-\tQuick presets' $'bank\t-\t2\t-\tCounty' \
    $'slot\t-\t1\t851.0125\tnone\tp25\t' $'slot\t-\t2\t852\tnone\tp25\t' >"$run/presets.txt"
printf '%s\r\n' "frequency=851.0125" "volume=20" "band=none" "mode=p25" "speak songs=off" "weather asked=yes" \
    "weather watch=off" "updates=off" >"$run/settings.txt"
: >"$work/control.txt"
results=$work/results.txt
W_results=$(wine_path "$results")
W_presets=$(wine_path "$run/presets.txt")
W_control=$(wine_path "$work/control.txt")
export BW_TEST_SCENE=$(wine_path "$work/scene.txt") BW_TEST_CONTROL=$W_control BW_TEST_SOUND=$(wine_path "$work/sound.wav")

steps=(
    start "$(wine_path "$run/BrindlewicksSDR_test.exe")"
    wait-window "Brindlewick's SDR" 40
    # Its control data on two ticks in a row: learned and saved.
    expect-file-contains "$W_presets" $'cc\t-\t851.0125' 30
    # Off the air: after 10 s without a frame the hunt tries the bank's next candidate, which has data.
    speech-mark write "$W_control" "off 851012500"
    sleep 8000
    expect-no-speech "Now on"
    expect-control-text Frequency "851.0125" 1
    expect-said "Now on 852, County." 17
    expect-control-text Frequency "852" 5
    expect-file-contains "$W_presets" $'cc\t-\t852' 10
    close
    wait-exit 20
)

timeout 120 wine explorer /desktop=bwhunt,1024x768 "$run/bw_test_driver.exe" \
    --results "$W_results" --speech "$(wine_path "$work/speech.txt")" "${steps[@]}" >/dev/null 2>"$work/driver.err"

count_driver_results "$results"
[[ -n ${BW_E2E_KEEP:-} ]] && echo "note: the run's files are kept in $work"
finish
