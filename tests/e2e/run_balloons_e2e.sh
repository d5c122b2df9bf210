#!/usr/bin/env bash
# End-to-end test of the Weather balloons window on the test build: a radiosonde on 403.5 MHz
# climbing from 9,000 m at 15 m/s, bursting at 9,300 m. Ctrl+Shift+B gives the only stick to the
# balloon job, which searches 400 to 406 MHz, finds it and follows it: "Weather balloon heard on
# 403.5 MHz", then "Balloon passed 30,000 feet", then its burst are spoken, and its day file in the
# "Weather balloons" folder holds the three; Enter shows its report; Escape goes back to the radio.
# Usage: tests/e2e/run_balloons_e2e.sh WINDOWS_BUILD_DIR
# Prints one line per check and last "N passed, M failed"; exits non-zero when a check failed.
build=${1:?usage: run_balloons_e2e.sh WINDOWS_BUILD_DIR}
build=$(cd "$build" && pwd)
source "$(dirname "$0")/harness.sh"

for f in BrindlewicksSDR_test.exe bw_test_driver.exe bw_speech_hook.dll bw_menu_probe.dll; do
    if [[ ! -f $build/$f ]]; then check fail "$f is built"; finish; fi
done

e2e_begin balloons-e2e 247 290
cp "$build/BrindlewicksSDR_test.exe" "$build/bw_test_driver.exe" "$build/bw_speech_hook.dll" "$build/bw_menu_probe.dll" "$run/"
cat >"$work/scene.txt" <<'SCENE'
sticks 1
noise 0.02
wfm 100700000 tone=1000 level=0.5
rs41 403500000 serial=S1234567 height=9000 climb=15 burst=9300 fall=60 level=0.1
SCENE
printf '%s\r\n' "weather asked=yes" "weather watch=off" "updates=off" >"$run/settings.txt"
results=$work/results.txt
export BW_TEST_SCENE=$(wine_path "$work/scene.txt")
export BW_TEST_SOUND=$(wine_path "$work/sound.wav")

# The stick's samples start again at the job's opening: the search takes about 3 s, the sonde
# passes 9,144 m about 10 s in and falls 300 m below its highest about 25 s in.
steps=(
    start "$(wine_path "$run/BrindlewicksSDR_test.exe")"
    wait-window "Brindlewick's SDR" 40
    expect-control-text Status ", playing" 30
    speech-mark keys ctrl+shift+b
    wait-dialog "Balloons heard:" 10
    expect-speech "Weather balloon heard on 403.5 MHz: S1234567" 20
    expect-control-text Status "1 balloon, following balloon S1234567 on 403.5 MHz" 5
    expect-speech "Balloon passed 30,000 feet: S1234567" 20
    expect-speech "The balloon burst at " 30
    keys alt+b keys enter
    expect-window-text "Details" "Balloon: S1234567 (an RS41 weather balloon)" 5
    speech-mark keys escape
    expect-said "Back to the radio" 10
    expect-control-text Status ", playing" 20
    close
    wait-exit 20
)

timeout 150 wine explorer /desktop=bwballoons,1024x768 "$run/bw_test_driver.exe" \
    --results "$(wine_path "$results")" --speech "$(wine_path "$work/speech.txt")" "${steps[@]}" \
    >/dev/null 2>"$work/driver.err"

count_driver_results "$results"
log=$(ls "$run/Weather balloons/"*" S1234567.txt" 2>/dev/null | head -1)
if [[ -n $log && $(basename "$log") =~ ^[0-9]{4}-[0-9]{2}-[0-9]{2}\ S1234567\.txt$ ]] &&
    grep -aq ": Weather balloon heard on 403.5 MHz: S1234567" "$log" &&
    grep -aq ": Balloon passed 30,000 feet: S1234567" "$log" &&
    grep -aq ": The balloon burst at .* feet! It's coming down on its parachute. S1234567" "$log"; then
    check ok "the balloon's day file holds its found, passed and burst sentences"
else
    check fail "the balloon's day file holds its found, passed and burst sentences"
fi
[[ -n ${BW_E2E_KEEP:-} ]] && echo "note: the run's files are kept in $work"
finish
