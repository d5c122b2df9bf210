#!/usr/bin/env bash
# End-to-end presets test: the test build of the program (a simulated stick, a capturing sound
# card) on a Wine virtual desktop inside Xvfb, driven from the keyboard by the test driver: a quick
# preset saved with Ctrl+Shift+3 and recalled with Ctrl+3, its Presets menu item, a station list
# brought in through the real file-open dialog, Delete on a bank answered with Enter, Ctrl+P, and a
# second run that reads it all back from presets.txt.
# Usage: tests/e2e/run_presets_e2e.sh WINDOWS_BUILD_DIR
# Prints one line per check and last "N passed, M failed"; exits non-zero when a check failed.
build=${1:?usage: run_presets_e2e.sh WINDOWS_BUILD_DIR}
build=$(cd "$build" && pwd)
source "$(dirname "$0")/harness.sh"

for f in BrindlewicksSDR_test.exe bw_test_driver.exe bw_speech_hook.dll bw_menu_probe.dll; do
    if [[ ! -f $build/$f ]]; then check fail "$f is built"; finish; fi
done

e2e_begin presets-e2e
cp "$build/BrindlewicksSDR_test.exe" "$build/bw_test_driver.exe" "$build/bw_speech_hook.dll" "$build/bw_menu_probe.dll" "$run/"

cat >"$work/scene.txt" <<'SCENE'
sticks 1
noise 0.02
SCENE
printf '%s\r\n' "frequency=100.7" "volume=20" "band=fm" "mode=wfm" "speak songs=off" "weather asked=yes" \
    "weather watch=off" "updates=off" >"$run/settings.txt"
printf '%s\r\n' "Rock=99.5" "Talk=101.5" >"$work/other list.conf"
: >"$work/control.txt"
results=$work/results.txt
W_results=$(wine_path "$results")
W_presets=$(wine_path "$run/presets.txt")
W_list=$(wine_path "$work/other list.conf")
export BW_TEST_SCENE=$(wine_path "$work/scene.txt") BW_TEST_CONTROL=$(wine_path "$work/control.txt") \
    BW_TEST_SOUND=$(wine_path "$work/sound.wav")

program=$(wine_path "$run/BrindlewicksSDR_test.exe")
steps=(
    start "$program"
    wait-window "Brindlewick's SDR" 40
    sleep 3000
    keys alt+f

    # Ctrl+Shift+3, a name, Enter.
    keys ctrl+shift+3
    wait-dialog "Name for" 10
    type "Jazz"
    speech-mark keys enter
    expect-said "Saved Jazz 100.7 as quick preset 3" 5
    expect-file-contains "$W_presets" $'slot\t-\t3\t100.7\tfm\twfm\tJazz' 5
    expect-menu-item "Quick preset &3: Jazz 100.7" present 5

    # Tuned away, Ctrl+3 brings it back.
    keys alt+f type "101.1" keys enter sleep 1000
    speech-mark keys ctrl+3
    expect-said "Quick preset 3, Jazz 100.7" 5
    expect-control-text Frequency "100.7" 5

    # Another program's list through the real file-open dialog: a new bank "My presets".
    keys alt+p sleep 500 keys i
    wait-dialog "Preset files (*.conf;*.txt;*.ini)" 30
    type "$W_list"
    speech-mark keys enter
    expect-said "2 presets brought in." 15
    expect-file-contains "$W_presets" $'bank\t-\t2\t-\tMy presets' 5

    # Delete on that bank, answered with Enter: No is the default, the bank stays.
    keys alt+l sleep 300 keys down
    keys delete
    wait-dialog "Delete the bank My presets?" 10
    keys enter sleep 1000
    expect-file-contains "$W_presets" "My presets" 5

    # Ctrl+P on 101.1: the Add a preset dialog offers My presets, which is full: Yes adds a slot.
    keys alt+f type "101.1" keys enter sleep 1000
    keys ctrl+p
    wait-dialog "Bank" 10
    keys enter
    wait-dialog "My presets is full. Add a slot and save it there?" 10
    speech-mark keys y
    expect-said "Saved 101.1 in My presets, slot 3." 5
    close
    wait-exit 20

    # A second run reads it all back.
    start "$program"
    wait-window "Brindlewick's SDR" 40
    sleep 2000
    # (the menu probe reads only the first copy's menus)
    speech-mark keys ctrl+3
    expect-said "Quick preset 3, Jazz 100.7" 5
    close
    wait-exit 20
)

timeout 240 wine explorer /desktop=bwpresets,1024x768 "$run/bw_test_driver.exe" \
    --results "$W_results" --speech "$(wine_path "$work/speech.txt")" "${steps[@]}" >/dev/null 2>"$work/driver.err"

count_driver_results "$results"
[[ -n ${BW_E2E_KEEP:-} ]] && echo "note: the run's files are kept in $work"
finish
