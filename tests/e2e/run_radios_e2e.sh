#!/usr/bin/env bash
# End-to-end Radios window test: the test build of the program with two simulated sticks on a Wine
# virtual desktop inside Xvfb, driven from the keyboard by the test driver: Ctrl+Shift+O, the
# arrow keys, Space and F2 with a typed name, each checked in what is said and in radios.txt, then
# Escape, and the new name in the sentence when that stick is pulled out.
# Usage: tests/e2e/run_radios_e2e.sh WINDOWS_BUILD_DIR
# Prints one line per check and last "N passed, M failed"; exits non-zero when a check failed.
build=${1:?usage: run_radios_e2e.sh WINDOWS_BUILD_DIR}
build=$(cd "$build" && pwd)
source "$(dirname "$0")/harness.sh"

for f in BrindlewicksSDR_test.exe bw_test_driver.exe bw_speech_hook.dll bw_menu_probe.dll; do
    if [[ ! -f $build/$f ]]; then check fail "$f is built"; finish; fi
done

e2e_begin radios-e2e
# A folder of its own: settings.txt and radios.txt go beside the program.
cp "$build/BrindlewicksSDR_test.exe" "$build/bw_test_driver.exe" "$build/bw_speech_hook.dll" "$build/bw_menu_probe.dll" "$run/"

cat >"$work/scene.txt" <<'SCENE'
# One stick at the start, hearing noise; the second one is plugged in by the test.
sticks 1
noise 0.02
SCENE
: >"$work/control.txt"
results=$work/results.txt
W_results=$(wine_path "$results")
W_speech=$(wine_path "$work/speech.txt")
W_control=$(wine_path "$work/control.txt")
W_radios=$(wine_path "$run/radios.txt")
export BW_TEST_SCENE=$(wine_path "$work/scene.txt") BW_TEST_CONTROL=$W_control
export BW_TEST_SOUND=$(wine_path "$work/sound.wav")

first='Realtek|RTL2838UHIDIR|00000001'
second='Realtek|Second Stick|00000002'
steps=(
    start "$(wine_path "$run/BrindlewicksSDR_test.exe")"
    wait-window "Brindlewick's SDR" 40
    # A first run asks for the user's place (No) and how updates are handled ("Don't check").
    wait-dialog "Set where you are now?" 40 sleep 500 keys n
    wait-dialog "New: updates for Brindlewick's SDR" 20
    keys alt+d keys tab keys space
    expect-said "Ctrl+Space stops the radio, Ctrl+M mutes." 30
    # The weather watch would take the second stick: this run is about the sticks and the Radios
    # window, so it is switched off (its own scripts test it with two sticks).
    speech-mark keys alt+w sleep 300 keys w expect-said "Weather watch off" 5
    speech-mark write "$W_control" "plug Second Stick"
    expect-said "Second radio found: Realtek Second Stick. You can choose radios in the Radio menu." 20

    # Down to the FT8 line; Space steps its choice, each step saved at once.
    keys alt+f keys ctrl+shift+o
    wait-dialog "Which radio does what" 10
    keys down,down,down,down,down
    speech-mark keys space expect-said "Realtek RTL2838UHIDIR" 5
    expect-file-contains "$W_radios" "ft8=$first" 5
    speech-mark keys space expect-said "Realtek Second Stick" 5
    expect-file-contains "$W_radios" "ft8=$second" 5

    # F2 renames the line's stick.
    keys f2
    wait-dialog "New name for Realtek Second Stick:" 10
    type "Kitchen radio"
    speech-mark keys enter expect-said "Renamed to Kitchen radio." 5
    expect-file-contains "$W_radios" "name $second=Kitchen radio" 5
    wait-dialog "Which radio does what" 10
    speech-mark keys space expect-said "only Realtek RTL2838UHIDIR" 5
    expect-file-contains "$W_radios" "ft8=only $first" 5
    speech-mark keys space expect-said "only Kitchen radio" 5
    speech-mark keys space expect-said "whichever stick is free" 5
    expect-file-lacks "$W_radios" "ft8=" 5

    # The Weather radio line has no stick of its own yet.
    keys down,down,down,down,down,down,down,down,down
    speech-mark keys f2 expect-said "No stick on this line. Space picks one, then F2 renames it." 5

    speech-mark keys escape expect-said "Radio choices saved" 5
    expect-control-text Status "FM broadcast" 5

    # The renamed stick pulled out is spoken of by its new name.
    speech-mark write "$W_control" "unplug 2"
    expect-said "Kitchen radio unplugged." 10
    close
    wait-exit 20
)

timeout 150 wine explorer /desktop=bwradios,1024x768 "$run/bw_test_driver.exe" \
    --results "$W_results" --speech "$W_speech" "${steps[@]}" >/dev/null 2>"$work/driver.err"

# Written whole: every line ends in CR LF, and the choices and names are where they were left.
radios=$run/radios.txt
if [[ -f $radios ]] && ! grep -qv $'\r$' "$radios" && grep -q "^name $second=Kitchen radio"$'\r$' "$radios" &&
    ! grep -q '^ft8=' "$radios" && grep -q "^seen=$second"$'\r$' "$radios"; then
    check ok "radios.txt is left whole with the name and without the FT8 choice"
else
    check fail "radios.txt is left whole with the name and without the FT8 choice"
fi

count_driver_results "$results"
[[ -n ${BW_E2E_KEEP:-} ]] && echo "note: the run's files are kept in $work"
finish
