#!/usr/bin/env bash
# End-to-end test of the Space station window: with a place set and fresh orbital elements
# beside the program, Ctrl+Shift+U lists the station's passes; Alt+L and Space listen for its
# pictures on 437.55 MHz, where the scene sends a Robot 36 picture shifted by the Doppler of those
# elements; the picture is told, saved as a PNG in "Space station pictures" with its line in the
# day's log, and its name is spoken; Escape goes back to the radio, which plays again.
# Usage: tests/e2e/run_iss_e2e.sh WINDOWS_BUILD_DIR
# Prints one line per check and last "N passed, M failed"; exits non-zero when a check failed.
build=${1:?usage: run_iss_e2e.sh WINDOWS_BUILD_DIR}
build=$(cd "$build" && pwd)
source "$(dirname "$0")/harness.sh"

for f in BrindlewicksSDR_test.exe bw_test_driver.exe bw_speech_hook.dll bw_menu_probe.dll; do
    if [[ ! -f $build/$f ]]; then check fail "$f is built"; finish; fi
done

e2e_begin iss-e2e
cp "$build/BrindlewicksSDR_test.exe" "$build/bw_test_driver.exe" "$build/bw_speech_hook.dll" "$build/bw_menu_probe.dll" "$run/"
# The station's elements with their epoch seven hours ago, as the orbit service gives them: fresh,
# so no download is tried.
python3 - "$run/space station orbit.txt" <<'PY'
import sys, time
epoch = time.gmtime(time.time() - 7 * 3600)
day = epoch.tm_yday + (epoch.tm_hour * 3600 + epoch.tm_min * 60 + epoch.tm_sec) / 86400.0
line1 = "1 25544U 98067A   %02d%012.8f  .00016717  00000-0  30270-3 0  999" % (epoch.tm_year % 100, day)
line1 += str(sum(int(c) if c.isdigit() else (1 if c == "-" else 0) for c in line1) % 10)
line2 = "2 25544  51.6399 120.0000 0005000  90.0000 270.0000 15.49500000500000"
open(sys.argv[1], "w", newline="").write("ISS (ZARYA)\r\n" + line1 + "\r\n" + line2 + "\r\n")
PY
cat >"$work/scene.txt" <<'SCENE'
sticks 1
noise 0.02
wfm 100700000 tone=1000 level=0.5
sstv 437550000 mode=robot36 start=2 level=0.3 doppler=40.44,-79.99
SCENE
printf '%s\r\n' "weather asked=yes" "weather watch=off" "updates=off" "home=40.4400,-79.9900" >"$run/settings.txt"
results=$work/results.txt
export BW_TEST_SCENE=$(wine_path "$work/scene.txt")
export BW_TEST_SOUND=$(wine_path "$work/sound.wav")

# The picture's header comes about 3 s after the stick is tuned there, and its last line 36 s later.
steps=(
    start "$(wine_path "$run/BrindlewicksSDR_test.exe")"
    wait-window "Brindlewick's SDR" 40
    expect-control-text Status ", playing" 30
    keys ctrl+shift+u
    wait-dialog "Passes over you in the next two days" 10
    expect-list-row 0 " minutes, highest " 20
    expect-control-text Status "not listening for pictures" 5
    speech-mark keys alt+l keys space
    expect-control-text Status "listening for pictures on 437.55 MHz" 15
    expect-speech "A picture is coming in, Robot 36. It takes about 36 seconds." 20
    expect-speech ". Ctrl+Shift+L opens the folder." 50
    speech-mark keys escape
    expect-said "Back to the radio" 10
    expect-control-text Status ", playing" 20
    close
    wait-exit 20
)

timeout 150 wine explorer /desktop=bwiss,1024x768 "$run/bw_test_driver.exe" \
    --results "$(wine_path "$results")" --speech "$(wine_path "$work/speech.txt")" "${steps[@]}" \
    >/dev/null 2>"$work/driver.err"

count_driver_results "$results"
folder="$run/Space station pictures"
png=$(ls "$folder/"*" Robot 36.png" 2>/dev/null | head -1)
name=$(basename "$png" 2>/dev/null)
if [[ -n $png && $name =~ ^[0-9]{4}-[0-9]{2}-[0-9]{2}\ [0-9]{1,2}-[0-9]{2}\ [AP]M\ Robot\ 36\.png$ &&
    $(head -c 4 "$png" | tail -c 3) == PNG ]]; then
    check ok "the picture was saved as a PNG named by its time and mode"
else
    check fail "the picture was saved as a PNG named by its time and mode"
fi
log=$(ls "$folder/"*.txt 2>/dev/null | head -1)
if [[ -n $name && -n $log ]] && grep -aq ": picture saved, Robot 36 (320x240): $name" "$log"; then
    check ok "the day's log holds the picture's line"
else
    check fail "the day's log holds the picture's line"
fi
if [[ -n $name ]] &&
    grep -aqF "Picture saved in the Space station pictures folder: $name. Ctrl+Shift+L opens the folder." "$work/speech.txt"; then
    check ok "the saved picture's name was spoken"
else
    check fail "the saved picture's name was spoken"
fi
[[ -n ${BW_E2E_KEEP:-} ]] && echo "note: the run's files are kept in $work"
finish
