#!/usr/bin/env bash
# End-to-end dialogs test: the test build of the program (a simulated stick hearing a narrow FM
# carrier on FRS channel 12, a capturing sound card) on a Wine virtual desktop inside Xvfb, driven
# from the keyboard by the test driver. Every dialog window is opened and closed with Escape, and
# one focus event, no more, must land on its owner's control: the frequency box for the dialogs
# over the main window, the Scan ranges list for the range dialog, the planes window's "Where you
# are" button for the dialog opened there, without passing through the main window.
# Enter on the range dialog's Mode list saves the range; coming back from the tray when a second
# copy starts gives the focus event back too.
# Usage: tests/e2e/run_dialogs_e2e.sh WINDOWS_BUILD_DIR
# Prints one line per check and last "N passed, M failed"; exits non-zero when a check failed.
build=${1:?usage: run_dialogs_e2e.sh WINDOWS_BUILD_DIR}
build=$(cd "$build" && pwd)
source "$(dirname "$0")/harness.sh"

for f in BrindlewicksSDR_test.exe bw_test_driver.exe bw_speech_hook.dll bw_menu_probe.dll; do
    if [[ ! -f $build/$f ]]; then check fail "$f is built"; finish; fi
done

e2e_begin dialogs-e2e
cp "$build/BrindlewicksSDR_test.exe" "$build/bw_test_driver.exe" "$build/bw_speech_hook.dll" "$build/bw_menu_probe.dll" "$run/"

# Two sticks, so that the Radios window opens.
cat >"$work/scene.txt" <<'SCENE'
sticks 2
noise 0.02
nfm 467662500 tone=400 level=0.3
SCENE
# No update choice yet: the Updates window opens at start-up. The place and the plane logs choice
# are known, so the planes window opens without a question.
printf '%s\r\n' "frequency=462.5625" "volume=20" "band=frs" "mode=nfm" "speak songs=off" "weather asked=yes" \
    "weather watch=off" "home=40.4356,-79.9641" "home zip=15213" "plane logs=off" >"$run/settings.txt"
# One entry, so that the listening log opens.
printf '%s\r\n' "12:00 PM 1/1/2026, FRS channel 1, 462.5625 MHz" >"$run/listening log.txt"
: >"$work/control.txt"
results=$work/results.txt
W_results=$(wine_path "$results")
W_ranges=$(wine_path "$run/scan ranges.txt")
export BW_TEST_SCENE=$(wine_path "$work/scene.txt") BW_TEST_CONTROL=$(wine_path "$work/control.txt") \
    BW_TEST_SOUND=$(wine_path "$work/sound.wav")

# closes_to KEYS TEXT CONTROL: the dialog that KEYS opens shows TEXT; Escape closes it and one
# focus event, no more, lands on the main window's CONTROL (named by its label).
steps=()
closes_to() {
    for k in $1; do steps+=(keys "$k" sleep 300); done
    steps+=(wait-dialog "$2" 10 sleep 300 focus-mark keys escape expect-one-focus "$3" 10)
}
closes_to_frequency_box() { closes_to "$1" "$2" Frequency; }

steps+=(
    start "$(wine_path "$run/BrindlewicksSDR_test.exe")"
    wait-window "Brindlewick's SDR" 40
    wait-dialog "New: updates for Brindlewick's SDR" 40
    focus-mark keys escape expect-one-focus Frequency 10
    expect-control-text Status "FRS channel 1, 462.5625 MHz, narrow FM, playing, volume 20" 30

    # A stop of a scan, so that Last heard has a row.
    speech-mark keys ctrl+down
    expect-said "Scanning down the FRS band" 5
    expect-speech "FRS channel 12, 467.6625 MHz" 30
    speech-mark keys escape expect-speech "Scan stopped" 10
)
closes_to_frequency_box ctrl+o "Play the radio on this sound card:"
closes_to_frequency_box ctrl+shift+3 "Name for"
closes_to "alt+p b" "Name of the bank:" "Presets list"
closes_to_frequency_box ctrl+shift+l "Your listening log, newest first:"
closes_to_frequency_box ctrl+p "Bank"
closes_to_frequency_box "alt+p s" "Which quick preset, 1 to 10?"
closes_to_frequency_box shift+f5 "Banks to scan (Space checks or unchecks):"
closes_to_frequency_box ctrl+l "Last heard (Enter tunes it):"
closes_to_frequency_box "alt+s e" "(empty: the program picks):"
closes_to_frequency_box ctrl+shift+i "Talkgroups (Space checks or unchecks"
closes_to_frequency_box ctrl+shift+o "Which radio does what"
closes_to_frequency_box "alt+w c" "Weather watch channel:"
closes_to_frequency_box "alt+w t" "Counties (Space checks or unchecks):"
closes_to_frequency_box "alt+w a" "Alerts that speak and wake you"
closes_to_frequency_box "alt+w h" "Weather alerts heard since the program opened"

steps+=(
    # The range dialog closes to the Scan ranges list; Enter on its Mode list is OK.
    keys ctrl+shift+e
    wait-dialog "Scan &ranges (Enter scans the one picked):" 10
    keys alt+a
    wait-dialog "S&tep in kHz (0.2 is 200 Hz):" 10
    sleep 300 focus-mark keys escape
    wait-dialog "Scan &ranges (Enter scans the one picked):" 10
    expect-one-focus "Scan ranges" 10
    keys alt+a
    wait-dialog "S&tep in kHz (0.2 is 200 Hz):" 10
    type "Calling"
    keys alt+e type "467.700"
    keys alt+m sleep 300
    focus-mark speech-mark keys enter
    expect-said "Added Calling. Find signals looks at all of it at once." 10
    expect-file-contains "$W_ranges" "Calling	467662500	467700000	12500	nfm" 5
    wait-dialog "Scan &ranges (Enter scans the one picked):" 10
    expect-one-focus "Scan ranges" 10
    focus-mark keys escape expect-one-focus Frequency 10

    # Where you are over the planes window closes to that window alone.
    keys ctrl+j
    wait-dialog "Details (Enter on a plane):" 20
    keys alt+y
    wait-dialog "So the program can say how far away planes are" 10
    sleep 300 focus-mark keys escape
    wait-dialog "Details (Enter on a plane):" 10
    expect-one-focus "Where you are" 10
    expect-no-focus-in-main
    focus-mark speech-mark keys escape expect-speech "Back to the radio" 15
    expect-one-focus Frequency 10

    # Out of the tray and back when a second copy starts: the focus event lands where it was.
    keys f9 sleep 2500
    focus-mark start-second "$(wine_path "$run/BrindlewicksSDR_test.exe")" 30
    expect-focus Frequency 10
)

# A second copy started while a dialog is open: the dialog comes forward with a focus event on its
# control, and keys that go where that left the focus work there.
second_copy="$(wine_path "$run/BrindlewicksSDR_test.exe")"
comes_back_to() {  # KEYS TEXT CONTROL
    for k in $1; do steps+=(keys "$k" sleep 300); done
    steps+=(wait-dialog "$2" 10 focus-mark start-second "$second_copy" 30 expect-one-focus "$3" 10 expect-no-focus-in-main)
}
comes_back_to ctrl+o "Play the radio on this sound card:" "Windows default sound card"
# F9 inside it goes to the tray as everywhere else, and the come-back brings it back.
steps+=(speech-mark keys-in-place f9 expect-said "In the system tray." 5 sleep 2500
    focus-mark start-second "$second_copy" 30 expect-one-focus "Windows default sound card" 10
    expect-no-focus-in-main
    focus-mark keys-in-place escape expect-focus Frequency 10)
comes_back_to ctrl+p "Bank" "Bank"
steps+=(focus-mark keys-in-place tab expect-focus "Name" 10
    focus-mark keys-in-place escape expect-focus Frequency 10)
comes_back_to ctrl+shift+e "Scan &ranges (Enter scans the one picked):" "Scan ranges"
steps+=(keys-in-place alt+a wait-dialog "S&tep in kHz (0.2 is 200 Hz):" 10
    focus-mark start-second "$second_copy" 30 expect-focus "Name:" 10
    focus-mark keys-in-place escape wait-dialog "Scan &ranges (Enter scans the one picked):" 10
    expect-focus "Scan ranges" 10
    focus-mark keys-in-place escape expect-focus Frequency 10)
# No talkgroups are known: the window opens on its stay box.
comes_back_to ctrl+shift+i "Talkgroups (Space checks or unchecks" "Stay with a talkgroup"
steps+=(focus-mark keys-in-place alt+f4 expect-focus Frequency 10)

steps+=(
    # Where you are over the planes window: the come-back goes to it, not to the main window, from
    # the screen as from the tray.
    keys ctrl+j
    wait-dialog "Details (Enter on a plane):" 20
    keys alt+y
    wait-dialog "So the program can say how far away planes are" 10
    focus-mark start-second "$second_copy" 30
    expect-focus "By ZIP code" 10
    expect-no-focus-in-main
    speech-mark keys-in-place f9 expect-said "In the system tray." 5 sleep 2500
    focus-mark start-second "$second_copy" 30
    expect-focus "By ZIP code" 10
    expect-no-focus-in-main
    focus-mark keys-in-place escape
    wait-dialog "Details (Enter on a plane):" 10
    expect-focus "Where you are" 10
    speech-mark keys-in-place escape expect-speech "Back to the radio" 15
    expect-focus Frequency 10

    # With nothing open the main window comes back with its focus, and F6 says so.
    focus-mark start-second "$second_copy" 30
    expect-focus Frequency 10
    speech-mark keys-in-place f6 expect-said "No other windows are open." 5

    close
    wait-exit 20
)

timeout 300 wine explorer /desktop=bwdialogs,1024x768 "$run/bw_test_driver.exe" \
    --results "$W_results" --speech "$(wine_path "$work/speech.txt")" "${steps[@]}" >/dev/null 2>"$work/driver.err"

count_driver_results "$results"
[[ -n ${BW_E2E_KEEP:-} ]] && echo "note: the run's files are kept in $work"
finish
