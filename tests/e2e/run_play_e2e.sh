#!/usr/bin/env bash
# End-to-end play test: the test build of the program (simulated sticks hearing a wide FM station
# with RDS, a capturing sound card, a pass-through recording writer) on a Wine virtual desktop
# inside Xvfb, driven from the keyboard by the test driver. Usage: tests/e2e/run_play_e2e.sh WINDOWS_BUILD_DIR
# Prints one line per check and last "N passed, M failed"; exits non-zero when a check failed.
build=${1:?usage: run_play_e2e.sh WINDOWS_BUILD_DIR}
build=$(cd "$build" && pwd)
source "$(dirname "$0")/harness.sh"

for f in BrindlewicksSDR_test.exe bw_test_driver.exe bw_speech_hook.dll bw_menu_probe.dll; do
    if [[ ! -f $build/$f ]]; then check fail "$f is built"; finish; fi
done

e2e_begin play-e2e
# A folder of its own: settings.txt and Recordings go beside the program.
cp "$build/BrindlewicksSDR_test.exe" "$build/bw_test_driver.exe" "$build/bw_speech_hook.dll" "$build/bw_menu_probe.dll" "$run/"

# The air: the station on the frequency a first run starts on, and nothing on 90.1 MHz.
cat >"$work/scene.txt" <<'SCENE'
# One stick at the start; the station plays a 1 kHz tone and sends its name and a song.
sticks 1
noise 0.02
wfm 100700000 tone=1000 level=0.5 ps=BRINDLE rt=Test Artist - Test Song
this line is skipped with a note
SCENE
: >"$work/control.txt"
results=$work/results.txt
ready=$work/ready
W_results=$(wine_path "$results")
W_speech=$(wine_path "$work/speech.txt")
W_control=$(wine_path "$work/control.txt")
W_sound=$(wine_path "$work/sound.wav")
W_settings=$(wine_path "$run/settings.txt")
W_radios=$(wine_path "$run/radios.txt")
export BW_TEST_SCENE=$(wine_path "$work/scene.txt") BW_TEST_CONTROL=$W_control BW_TEST_SOUND=$W_sound
# Wine hands these on to the programs it starts.

S=$W_sound
radios_item=$'Ra&dios...\tCtrl+Shift+O'
steps=(
    start "$(wine_path "$run/BrindlewicksSDR_test.exe")"
    wait-window "Brindlewick's SDR" 40
    # A first run asks for the user's place; No lets the radio start.
    wait-dialog "Set where you are now?" 40 sleep 500 keys n
    # A first run asks how updates are handled before the radio starts: "Don't check".
    wait-dialog "New: updates for Brindlewick's SDR" 20
    expect-control-text Status "waiting to start" 2
    keys alt+d keys tab speech-mark keys space
    expect-said "Updates: don't check" 10
    # Then it starts the radio by itself and gives the hint.
    expect-said "Ctrl+Space stops the radio, Ctrl+M mutes." 30
    expect-control-text Status "FM broadcast, 100.7 MHz, wide FM" 10
    expect-control-text Status ", playing, volume 20" 10
    # The song question comes with the first song text; Enter answers its default, Yes.
    wait-dialog "Do you want new songs spoken when they change?" 40
    sleep 500
    keys enter
    expect-said "Test Artist - Test Song" 10
    expect-control-text Song "Test Artist - Test Song" 10
    expect-file-contains "$W_settings" "speak songs=on" 10
    # The station's name comes by RDS too, and is not spoken.
    expect-no-speech "BRINDLE"
    expect-tone "$S" 1000 20
    note-control "Signal strength"
    mark "$(wine_path "$ready")"

    # Stop and start again.
    keys alt+f
    speech-mark keys ctrl+space expect-said "Stopped" 5
    speech-mark keys ctrl+space expect-said "Starting" 5
    expect-control-text Status ", playing, volume 20" 20
    expect-tone "$S" 1000 20

    # Volume (steps of 5) and mute.
    remember-level "$S"
    speech-mark keys pageup expect-said "Volume 25" 5
    expect-file-contains "$W_settings" "volume=25" 5
    keys pageup,pageup speech-mark keys pageup expect-said "Volume 40" 5
    expect-level "$S" louder 5
    expect-file-contains "$W_settings" "volume=40" 5
    expect-control-text Status ", playing, volume 40" 5
    remember-level "$S"
    keys pagedown,pagedown,pagedown speech-mark keys pagedown expect-said "Volume 20" 5
    expect-level "$S" quieter 5
    expect-file-contains "$W_settings" "volume=20" 5
    speech-mark keys ctrl+m expect-said "Muted" 5
    expect-control-text Status ", volume 20, muted" 5
    expect-level "$S" silent 5
    speech-mark keys ctrl+m expect-said "Sound on" 5
    expect-level "$S" sound 5

    # A typed frequency: a bad one changes nothing, a good one tunes.
    keys alt+f type "abc" speech-mark keys enter
    expect-said "Type a frequency in megahertz, like 100.7, from 0.1 to 1750. On the AM band, kilohertz, like 760." 5
    keys alt+f type "90.1" speech-mark keys enter
    expect-said "Tuned to FM broadcast, 90.1 MHz" 5
    expect-control-text Status "FM broadcast, 90.1 MHz, wide FM, playing" 5
    expect-level "$S" sound 10
    sleep 1000 note-control "Signal strength"

    # The squelch closes on the empty channel's noise and opens again.
    keys alt+q type "40" speech-mark keys enter expect-said "Squelch 40" 5
    expect-file-contains "$W_settings" "squelch=40" 5
    expect-level "$S" silent 10
    keys alt+q type "0" speech-mark keys enter expect-said "Squelch off" 5
    expect-file-contains "$W_settings" "squelch=0" 5
    expect-level "$S" sound 10
    # Up and Down in the squelch box step it; only reaching off is spoken.
    keys alt+q speech-mark keys up,up
    expect-control-text Squelch "2" 5
    expect-file-contains "$W_settings" "squelch=2" 5
    keys down expect-control-text Squelch "1" 5
    keys down expect-said "Squelch off" 5
    expect-not-said "Squelch 1"
    expect-file-contains "$W_settings" "squelch=0" 5

    # Band, mode and channel steps.
    keys alt+f
    speech-mark keys ctrl+pagedown expect-said "AM broadcast, 760 kHz, AM" 5
    expect-control-text Status "AM broadcast, 760 kHz, AM, playing" 5
    expect-control-text Frequency "760" 5
    speech-mark keys ctrl+pageup expect-said "FM broadcast, 90.1 MHz, wide FM" 5
    keys up
    expect-control-text Status "FM broadcast, 90.2 MHz, wide FM" 5
    keys down
    expect-control-text Status "FM broadcast, 90.1 MHz, wide FM" 5
    keys alt+f type "108" keys enter
    speech-mark keys up expect-said "Top of the band" 5
    keys alt+f type "87.5" keys enter
    speech-mark keys down expect-said "Bottom of the band" 5
    speech-mark keys ctrl+d expect-said "P25 digital" 5
    expect-control-text Status "FM broadcast, 87.5 MHz, P25 digital" 5
    keys ctrl+d,ctrl+d,ctrl+d,ctrl+d,ctrl+d
    speech-mark keys ctrl+d expect-said "wide FM" 5
    expect-file-contains "$W_settings" "mode=wfm" 5
    keys alt+f type "100.7" speech-mark keys enter
    expect-said "Tuned to FM broadcast, 100.7 MHz" 5
    expect-tone "$S" 1000 20

    # Recording: start and stop name the file; a writer failure ends the recording.
    speech-mark keys ctrl+r expect-said "Recording" 5
    expect-beep "$S" 660 990 5
    expect-control-text Status ", recording, volume 20" 5
    sleep 3000
    speech-mark keys ctrl+r expect-speech "Recording saved: " 5
    expect-speech " 100.7 MHz.mp3" 1
    expect-beep "$S" 990 660 5
    speech-mark keys ctrl+r expect-said "Recording" 5
    sleep 1000
    write "$W_control" "mp3-fail"
    expect-said "The recording couldn't be saved: writing: the disk is full" 10
    write "$W_control" "mp3-ok"
    expect-control-text Status ", playing, volume 20" 5

    # A second stick plugged in and out while the radio is stopped: the tick's sentences and the
    # Radios item of the Radio menu. The weather watch would take that stick, so it is switched
    # off first (its own scripts test it with two sticks).
    speech-mark keys alt+w sleep 300 keys w expect-said "Weather watch off" 5
    speech-mark keys ctrl+space expect-said "Stopped" 5
    expect-menu-item "&Record" present 5
    expect-menu-item "Ra&dios..." absent 1
    speech-mark write "$W_control" "plug Second Stick"
    expect-said "Second radio found: Realtek Second Stick. You can choose radios in the Radio menu." 20
    expect-menu-item "$radios_item" present 5
    expect-file-contains "$W_radios" "00000002" 5
    speech-mark write "$W_control" "unplug 2"
    expect-said "Realtek Second Stick unplugged." 10
    expect-menu-item "Ra&dios..." absent 5
    speech-mark write "$W_control" "plug-back 2"
    expect-said "Realtek Second Stick plugged back in." 10
    expect-menu-item "Ra&dios..." present 5
    write "$W_control" "unplug 2"
    expect-menu-item "Ra&dios..." absent 10

    # The stick the radio plays on is unplugged.
    speech-mark keys ctrl+space expect-said "Starting" 5
    expect-control-text Status ", playing," 20
    speech-mark write "$W_control" "unplug 1"
    expect-said "Realtek RTL2838UHIDIR unplugged. The radio stopped until it's back." 10
    expect-control-text Status ", Realtek RTL2838UHIDIR unplugged, volume 20" 5
    # Said once: not again by the tick, nor at the radio's retries.
    sleep 4500
    expect-not-said "Realtek RTL2838UHIDIR unplugged."
    speech-mark write "$W_control" "plug-back 1"
    expect-said "Realtek RTL2838UHIDIR plugged back in. The radio is back on it." 15
    expect-control-text Status ", playing, volume 20" 10
    expect-tone "$S" 1000 20

    close
    wait-exit 20
)

# The second run reads back what the first saved: no first-run hint, songs spoken as they come,
# and more sticks plugged in while it plays.
again=(
    start "$(wine_path "$run/BrindlewicksSDR_test.exe")"
    wait-window "Brindlewick's SDR" 40
    expect-control-text Status "FM broadcast, 100.7 MHz, wide FM" 30
    expect-control-text Status ", playing, volume 20" 30
    expect-said "Test Artist - Test Song" 40
    expect-not-said "Ctrl+Space stops the radio, Ctrl+M mutes."
    expect-control-text Squelch "0" 1
    speech-mark write "$W_control" "plug Third Stick"
    expect-said "Second radio found: Realtek Third Stick. You can choose radios in the Radio menu." 20
    expect-menu-item "$radios_item" present 5
    speech-mark write "$W_control" "plug Fourth Stick"
    expect-said "Another radio found: Realtek Fourth Stick. You can choose radios in the Radio menu." 20
    close
    wait-exit 20
)

timeout 170 wine explorer /desktop=bwplay,1024x768 "$run/bw_test_driver.exe" \
    --results "$W_results" --speech "$W_speech" "${steps[@]}" >/dev/null 2>"$work/driver.err" &
driver=$!

shot=$artifacts/e2e-play.png
rm -f "$shot"
for _ in $(seq 1500); do [[ -e $ready ]] && break; kill -0 "$driver" 2>/dev/null || break; sleep 0.1; done
if [[ -e $ready ]]; then
    import -display "$display" -window root "$shot" >/dev/null 2>&1
fi
wait "$driver"
if [[ -f $run/settings.txt ]]; then cp "$run/settings.txt" "$work/settings-first-run.txt"; fi
: >"$work/control.txt"
timeout 90 wine explorer /desktop=bwplay,1024x768 "$run/bw_test_driver.exe" \
    --results "$W_results" --speech "$W_speech" "${again[@]}" >/dev/null 2>>"$work/driver.err"

# Closing left settings.txt whole: every line ends in CR LF, and its first and last keys are there.
settings=$work/settings-first-run.txt
if [[ -f $settings ]] && head -1 "$settings" | grep -q $'^frequency=100.7\r$' &&
    [[ $(tail -c 2 "$settings" | od -An -c | tr -d ' ') == '\r\n' ]] &&
    ! grep -qv $'\r$' "$settings" && grep -q $'^speak songs=on\r$' "$settings"; then
    check ok "closing left settings.txt whole"
else
    check fail "closing left settings.txt whole"
fi
recordings=("$run"/Recordings/*.mp3)
if [[ ${#recordings[@]} -ge 2 && -s ${recordings[0]} ]]; then
    check ok "the recordings are files in Recordings (${#recordings[@]})"
else
    check fail "the recordings are files in Recordings"
fi

count_driver_results "$results"
if [[ -s $shot ]]; then check ok "a screenshot is kept in test-artifacts/e2e-play.png"; else check fail "a screenshot is kept"; fi
if grep -q "line 5 skipped" "$work/driver.err" 2>/dev/null; then
    check ok "the scene file's bad line is skipped with a note"
else
    check fail "the scene file's bad line is skipped with a note"
fi
[[ -n ${BW_E2E_KEEP:-} ]] && echo "note: the run's files are kept in $work"
finish
