#!/usr/bin/env bash
# End-to-end test of the user's place: a first run of the test build answers the start-up
# question Yes, types a ZIP code into the Where you are dialog and presses Enter; settings.txt
# keeps the place and the radio starts once the dialog has closed. A second run asks nothing.
# Usage: tests/e2e/run_places_e2e.sh WINDOWS_BUILD_DIR
# Prints one line per check and last "N passed, M failed"; exits non-zero when a check failed.
build=${1:?usage: run_places_e2e.sh WINDOWS_BUILD_DIR}
build=$(cd "$build" && pwd)
source "$(dirname "$0")/harness.sh"

for f in BrindlewicksSDR_test.exe bw_test_driver.exe bw_speech_hook.dll bw_menu_probe.dll; do
    if [[ ! -f $build/$f ]]; then check fail "$f is built"; finish; fi
done

# The airlines table, a derivative database, goes beside the program unchanged.
if cmp -s "$build/airlines.txt" "$root/data/airlines.txt"; then
    check ok "the build put airlines.txt beside the program"
else
    check fail "the build put airlines.txt beside the program"
fi

e2e_begin places-e2e
cp "$build/BrindlewicksSDR_test.exe" "$build/bw_test_driver.exe" "$build/bw_speech_hook.dll" "$build/bw_menu_probe.dll" "$run/"
cat >"$work/scene.txt" <<'SCENE'
sticks 1
noise 0.02
wfm 100700000 tone=1000 level=0.5
SCENE
results=$work/results.txt
W_settings=$(wine_path "$run/settings.txt")
W_presets=$(wine_path "$run/presets.txt")
export BW_TEST_SCENE=$(wine_path "$work/scene.txt")
export BW_TEST_SOUND=$(wine_path "$work/sound.wav")

steps=(
    start "$(wine_path "$run/BrindlewicksSDR_test.exe")"
    wait-window "Brindlewick's SDR" 40
    # The question comes with "weather asked" already saved; Enter answers its default, Yes.
    wait-dialog "Set where you are now?" 40
    expect-file-contains "$W_settings" "weather asked=yes" 5
    sleep 500 keys enter
    wait-dialog "So the program can say how far away planes are" 10
    # The dialog holds the radio's start while it is open.
    sleep 2500
    expect-control-text Status "waiting to start" 1
    keys alt+c type "15213" keys enter
    expect-file-contains "$W_settings" "home=40.4356,-79.9641" 10
    expect-file-contains "$W_settings" "home zip=15213" 5
    # Then a first run asks how updates are handled: "Don't check".
    wait-dialog "New: updates for Brindlewick's SDR" 20
    keys alt+d keys tab keys space
    expect-said "Ctrl+Space stops the radio, Ctrl+M mutes." 30
    expect-control-text Status ", playing" 20
    close
    wait-exit 20
)
again=(
    start "$(wine_path "$run/BrindlewicksSDR_test.exe")"
    wait-window "Brindlewick's SDR" 40
    # Nothing is asked: the radio starts by itself.
    expect-control-text Status ", playing" 30
    # The nearest airport's frequencies become a bank named after its city, ending in Emergency.
    speech-mark keys alt+p sleep 500 keys n
    expect-speech "Allegheny County, Pittsburgh, 6 miles south" 10
    expect-file-contains "$W_presets" "Airport Pittsburgh" 5
    expect-file-contains "$W_presets" "Emergency" 5
    # A second time adds nothing.
    speech-mark keys alt+p sleep 500 keys n
    expect-speech "Allegheny County, Pittsburgh, 6 miles south" 10
    close
    wait-exit 20
)

timeout 120 wine explorer /desktop=bwplaces,1024x768 "$run/bw_test_driver.exe" \
    --results "$(wine_path "$results")" --speech "$(wine_path "$work/speech.txt")" "${steps[@]}" \
    >/dev/null 2>"$work/driver.err"
timeout 90 wine explorer /desktop=bwplaces,1024x768 "$run/bw_test_driver.exe" \
    --results "$(wine_path "$results")" --speech "$(wine_path "$work/speech.txt")" "${again[@]}" \
    >/dev/null 2>>"$work/driver.err"

count_driver_results "$results"
if [[ -f $run/settings.txt ]] && grep -q $'^home zip=15213\r$' "$run/settings.txt" &&
    [[ $(grep -c '^home=' "$run/settings.txt") -eq 1 ]]; then
    check ok "the second run kept the place in settings.txt"
else
    check fail "the second run kept the place in settings.txt"
fi
[[ -n ${BW_E2E_KEEP:-} ]] && echo "note: the run's files are kept in $work"
finish
