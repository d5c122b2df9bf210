#!/usr/bin/env bash
# End-to-end: the Windows program on a Wine virtual desktop inside Xvfb, driven by the test driver
# with real keystrokes. Usage: tests/e2e/run_e2e.sh WINDOWS_BUILD_DIR
# Prints one line per check and last "N passed, M failed"; exits non-zero when a check failed.
build=${1:?usage: run_e2e.sh WINDOWS_BUILD_DIR}
build=$(cd "$build" && pwd)
source "$(dirname "$0")/harness.sh"

for f in BrindlewicksSDR.exe bw_test_driver.exe bw_speech_hook.dll; do
    if [[ ! -f $build/$f ]]; then check fail "$f is built"; finish; fi
done

e2e_begin e2e
# A folder of its own, so the program's settings.txt goes there and not into the build.
cp "$build/BrindlewicksSDR.exe" "$build/bw_test_driver.exe" "$build/bw_speech_hook.dll" "$run/"
# Without a choice a fresh start asks how updates are handled first; this test doesn't.
printf 'updates=off\r\n' >"$run/settings.txt"

results=$work/results.txt
ready=$work/ready
program_w=$(wine_path "$run/BrindlewicksSDR.exe")

# The driver runs on the virtual desktop and starts the program there.
timeout 120 wine explorer /desktop=bw,1024x768 "$run/bw_test_driver.exe" \
    --results "$(wine_path "$results")" --speech "$(wine_path "$work/speech.txt")" \
    start "$program_w" \
    wait-window "Brindlewick's SDR" 40 \
    wait-dialog "Set where you are now?" 40 sleep 500 keys n \
    mark "$(wine_path "$ready")" sleep 2000 expect-no-menu 1 \
    keys alt sleep 300 keys down \
    expect-menu 5 \
    keys escape,escape,escape expect-no-menu 5 \
    close wait-exit 20 >/dev/null 2>&1 &
driver=$!

shot=$artifacts/e2e-main-window.png
for _ in $(seq 600); do [[ -e $ready ]] && break; kill -0 "$driver" 2>/dev/null || break; sleep 0.1; done
if [[ -e $ready ]]; then
    sleep 1
    import -display "$display" -window root "$shot" >/dev/null 2>&1
fi
wait "$driver"

count_driver_results "$results"
if [[ -s $shot ]]; then check ok "a screenshot is kept in test-artifacts/e2e-main-window.png"; else check fail "a screenshot is kept"; fi
if grep -q '^frequency=' "$run/settings.txt"; then check ok "closing saved settings.txt"; else check fail "closing saved settings.txt"; fi
finish
