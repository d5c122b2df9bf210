#!/usr/bin/env bash
# End-to-end scan test: the test build of the program (a simulated stick hearing narrow FM carriers
# on two FRS channels, a capturing sound card) on a Wine virtual desktop inside Xvfb, driven from
# the keyboard by the test driver: a band scan down from FRS channel 1, its stops with the scan
# beep, the skip list, Escape, the Last heard window, Scan settings and the media keys.
# Usage: tests/e2e/run_scan_e2e.sh WINDOWS_BUILD_DIR
# Prints one line per check and last "N passed, M failed"; exits non-zero when a check failed.
build=${1:?usage: run_scan_e2e.sh WINDOWS_BUILD_DIR}
build=$(cd "$build" && pwd)
source "$(dirname "$0")/harness.sh"

for f in BrindlewicksSDR_test.exe bw_test_driver.exe bw_speech_hook.dll bw_menu_probe.dll; do
    if [[ ! -f $build/$f ]]; then check fail "$f is built"; finish; fi
done

e2e_begin scan-e2e
cp "$build/BrindlewicksSDR_test.exe" "$build/bw_test_driver.exe" "$build/bw_speech_hook.dll" "$build/bw_menu_probe.dll" "$run/"

# The air: carriers on FRS channels 12 (467.6625 MHz) and 9 (467.5875 MHz), noise elsewhere.
cat >"$work/scene.txt" <<'SCENE'
sticks 1
noise 0.02
nfm 467662500 tone=400 level=0.3
nfm 467587500 tone=400 level=0.3
SCENE
# Not a first run: the radio starts on FRS channel 1 with no question on the way.
printf '%s\r\n' "frequency=462.5625" "volume=20" "band=frs" "mode=nfm" "speak songs=off" "weather asked=yes" \
    "weather watch=off" "updates=off" >"$run/settings.txt"
: >"$work/control.txt"
results=$work/results.txt
W_results=$(wine_path "$results")
W_sound=$(wine_path "$work/sound.wav")
W_settings=$(wine_path "$run/settings.txt")
export BW_TEST_SCENE=$(wine_path "$work/scene.txt") BW_TEST_CONTROL=$(wine_path "$work/control.txt") BW_TEST_SOUND=$W_sound

S=$W_sound
steps=(
    start "$(wine_path "$run/BrindlewicksSDR_test.exe")"
    wait-window "Brindlewick's SDR" 40
    expect-control-text Status "FRS channel 1, 462.5625 MHz, narrow FM, playing, volume 20" 30
    keys alt+f

    # Down the band: the first carrier below stops the scan with the beep and the word about the level.
    speech-mark keys ctrl+down
    expect-said "Scanning down the FRS band" 5
    expect-said "FRS channel 12, 467.6625 MHz. No scan level is set, so the scan used 6. Scan settings, in the Scan menu, sets your own." 30
    expect-beep "$S" 880 880 3
    expect-control-text Status "FRS channel 12, 467.6625 MHz, narrow FM, scan stopped on a signal" 5

    # Skipped: the scan goes on down and stops on the other carrier.
    speech-mark keys ctrl+k
    expect-said "467.6625 MHz skipped from now on." 5
    expect-said "FRS channel 9, 467.5875 MHz" 30
    expect-file-contains "$W_settings" "skip=467.6625" 5
    speech-mark keys escape
    expect-said "Scan stopped. FRS channel 9, 467.5875 MHz" 10
    expect-control-text Status "FRS channel 9, 467.5875 MHz, narrow FM, playing" 5

    # Both stops in the Last heard list, newest first; Enter tunes the first.
    keys ctrl+l
    wait-dialog "Last heard (Enter tunes it):" 10
    expect-list-row 0 "FRS channel 9, 467.5875 MHz, " 5
    expect-list-row 1 "FRS channel 12, 467.6625 MHz, " 5
    speech-mark keys enter
    expect-said "Tuned to FRS channel 9, 467.5875 MHz" 5

    # Scan settings, from the Scan menu.
    keys alt+s sleep 500 keys e
    wait-dialog "(empty: the program picks):" 10
    type "10"
    speech-mark keys enter
    expect-said "Saved: scan level 10, pause 5 seconds. The next scan uses them." 5
    expect-file-contains "$W_settings" "scan level=10" 5

    # The media keys.
    speech-mark keys alt+s sleep 500 keys m
    expect-said "Media keys on: Next Track scans up, Previous Track scans down, Play/Pause mutes, from any window." 5
    expect-menu-item "Use the &media keys (checked)" present 5
    expect-file-contains "$W_settings" "media keys=on" 5

    # No scan while the radio is stopped.
    speech-mark keys ctrl+space expect-said "Stopped" 5
    speech-mark keys ctrl+down
    expect-said "The radio has to be playing to scan. Ctrl+Space starts it." 5
    close
    wait-exit 20
)

timeout 150 wine explorer /desktop=bwscan,1024x768 "$run/bw_test_driver.exe" \
    --results "$W_results" --speech "$(wine_path "$work/speech.txt")" "${steps[@]}" >/dev/null 2>"$work/driver.err"

count_driver_results "$results"
[[ -n ${BW_E2E_KEEP:-} ]] && echo "note: the run's files are kept in $work"
finish
