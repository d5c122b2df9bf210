#!/usr/bin/env bash
# End-to-end driver installation test: the test build of the program with one simulated stick
# that lacks the WinUSB driver, on a Wine virtual desktop inside Xvfb. Start-up offers the driver;
# Enter says Yes, the program starts itself elevated with --install-driver, the scripted
# driver-install library "installs" (it rewrites the file the test build reads the sticks'
# service from), and the radio plays. A second start ticks "Don't ask again" and says No.
# Usage: tests/e2e/run_driver_e2e.sh WINDOWS_BUILD_DIR
# Prints one line per check and last "N passed, M failed"; exits non-zero when a check failed.
build=${1:?usage: run_driver_e2e.sh WINDOWS_BUILD_DIR}
build=$(cd "$build" && pwd)
source "$(dirname "$0")/harness.sh"

for f in BrindlewicksSDR_test.exe bw_test_driver.exe bw_speech_hook.dll bw_menu_probe.dll; do
    if [[ ! -f $build/$f ]]; then check fail "$f is built"; finish; fi
done

e2e_begin driver-e2e
cp "$build/BrindlewicksSDR_test.exe" "$build/bw_test_driver.exe" "$build/bw_speech_hook.dll" "$build/bw_menu_probe.dll" "$run/"
# Not the first run: no question about the user's place or updates comes before the offer.
printf 'weather asked=yes\r\nupdates=off\r\n' >"$run/settings.txt"

cat >"$work/scene.txt" <<'SCENE'
sticks 1
noise 0.02
SCENE
printf '\n' >"$work/driver.txt"
W_driver=$(wine_path "$work/driver.txt")
cat >"$work/script.txt" <<SCRIPT
device 0bda 2838 desc Bulk-In, Interface
log install the scripted driver went in
installed-write $W_driver WinUSB
SCRIPT
export BW_TEST_SCENE=$(wine_path "$work/scene.txt") BW_TEST_SOUND=$(wine_path "$work/sound.wav")
export BW_TEST_DRIVER=$W_driver BW_SCRIPTED_WDI=$(wine_path "$work/script.txt")
export BW_SCRIPTED_WDI_CALLS=$(wine_path "$work/calls.txt")
results=$work/results.txt
W_results=$(wine_path "$results")
W_speech=$(wine_path "$work/speech.txt")
W_log=$(wine_path "$run/radio driver log.txt")
W_settings=$(wine_path "$run/settings.txt")

steps=(
    start "$(wine_path "$run/BrindlewicksSDR_test.exe")"
    wait-window "Brindlewick's SDR" 40
    wait-dialog "Your radio stick needs its driver. Install it now?" 30
    speech-mark keys enter
    expect-said "Installing the radio driver. This can take a minute." 10
    expect-file-contains "$W_log" "Done: exit code 0." 60
    expect-said "Radio driver installed." 40
    expect-control-text Status "playing" 20
    close
    wait-exit 20
)
timeout 200 wine explorer /desktop=bwdriver,1024x768 "$run/bw_test_driver.exe" \
    --results "$W_results" --speech "$W_speech" "${steps[@]}" >/dev/null 2>"$work/driver.err"
count_driver_results "$results"
log=$run/radio\ driver\ log.txt
if [[ -f $log ]] && grep -q '^    the scripted driver went in$' "$log" && grep -q '^Checked: 1 radio stick(s) plugged in, every one on WinUSB\.$' "$log" &&
    ! grep -q $'\r' "$log"; then
    check ok "the log holds the library's line and the check, with LF line ends"
else
    check fail "the log holds the library's line and the check, with LF line ends"
fi

# Again without the driver: tick "Don't ask again" and say No.
printf '\n' >"$work/driver.txt"
results2=$work/results2.txt
steps=(
    start "$(wine_path "$run/BrindlewicksSDR_test.exe")"
    wait-window "Brindlewick's SDR" 40
    wait-dialog "Your radio stick needs its driver. Install it now?" 30
    keys alt+d
    keys alt+n
    expect-file-contains "$W_settings" "driver don't ask=yes" 10
    close
    wait-exit 20
)
timeout 150 wine explorer /desktop=bwdriver,1024x768 "$run/bw_test_driver.exe" \
    --results "$(wine_path "$results2")" --speech "$W_speech" "${steps[@]}" >/dev/null 2>>"$work/driver.err"
count_driver_results "$results2"
[[ -n ${BW_E2E_KEEP:-} ]] && echo "note: the run's files are kept in $work"
finish
