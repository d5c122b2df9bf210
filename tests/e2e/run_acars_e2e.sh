#!/usr/bin/env bash
# End-to-end test of the ACARS messages window: with one stick playing the radio, Ctrl+Shift+J
# stops the radio and lists a plane's messages from the scene in plain words, Enter shows the
# details, following the plane speaks its next message, its plane log is written, unplugging the
# stick and plugging it back are told, and Escape gives the stick back to the radio.
# Usage: tests/e2e/run_acars_e2e.sh WINDOWS_BUILD_DIR
# Prints one line per check and last "N passed, M failed"; exits non-zero when a check failed.
build=${1:?usage: run_acars_e2e.sh WINDOWS_BUILD_DIR}
build=$(cd "$build" && pwd)
source "$(dirname "$0")/harness.sh"

for f in BrindlewicksSDR_test.exe bw_test_driver.exe bw_speech_hook.dll bw_menu_probe.dll; do
    if [[ ! -f $build/$f ]]; then check fail "$f is built"; finish; fi
done

e2e_begin acars-e2e 221 260
cp "$build/BrindlewicksSDR_test.exe" "$build/bw_test_driver.exe" "$build/bw_speech_hook.dll" "$build/bw_menu_probe.dll" "$run/"
cp "$build/airlines.txt" "$run/" 2>/dev/null
cat >"$work/scene.txt" <<'SCENE'
sticks 1
noise 0.02
wfm 100700000 tone=1000 level=0.5
acars 131550000 every=3 start=1 level=0.3 tail=N123AB flight=UA0123 text=HELLO FROM THE SCENE
SCENE
printf '%s\r\n' "weather asked=yes" "weather watch=off" "updates=off" "plane logs=on" >"$run/settings.txt"
: >"$work/control.txt"
results=$work/results.txt
W_control=$(wine_path "$work/control.txt")
export BW_TEST_SCENE=$(wine_path "$work/scene.txt") BW_TEST_CONTROL=$W_control
export BW_TEST_SOUND=$(wine_path "$work/sound.wav")

steps=(
    start "$(wine_path "$run/BrindlewicksSDR_test.exe")"
    wait-window "Brindlewick's SDR" 40
    expect-control-text Status ", playing" 30

    # The only stick goes from the radio to the ACARS job.
    speech-mark keys ctrl+shift+j
    wait-dialog "Messages, newest first:" 10
    expect-list-row 0 ", UA0123, N123AB, from the plane: " 20
    keys enter

    # Following the plane: its next message is spoken.
    speech-mark keys alt+m keys ctrl+f
    expect-speech "Its ACARS messages are read out in plain words as they come." 5
    expect-speech ", from the plane" 10

    speech-mark write "$W_control" "unplug 1"
    expect-said "Realtek RTL2838UHIDIR unplugged. ACARS stopped until it's back." 10
    speech-mark write "$W_control" "plug-back 1"
    expect-said "Realtek RTL2838UHIDIR plugged back in. ACARS is back on it." 15

    speech-mark keys escape
    expect-said "Back to the radio" 10
    expect-control-text Status ", playing" 20
    close
    wait-exit 20
)

timeout 150 wine explorer /desktop=bwacars,1024x768 "$run/bw_test_driver.exe" \
    --results "$(wine_path "$results")" --speech "$(wine_path "$work/speech.txt")" "${steps[@]}" \
    >/dev/null 2>"$work/driver.err"

count_driver_results "$results"
if grep -rqs "HELLO FROM THE SCENE" "$run/Plane logs"; then
    check ok "the plane's log holds its ACARS message"
else
    check fail "the plane's log holds its ACARS message"
fi
[[ -n ${BW_E2E_KEEP:-} ]] && echo "note: the run's files are kept in $work"
finish
