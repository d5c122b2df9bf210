#!/usr/bin/env bash
# End-to-end talkgroup test: the test build of the program (a simulated stick hearing a P25 control
# channel that grants talkgroup 1001 its voice channel, where a call plays) on a Wine virtual desktop
# inside Xvfb, driven from the keyboard by the test driver: the new system and the call are spoken,
# the status line shows the call, Ctrl+W says who talks, Ctrl+N names the talkgroup, Ctrl+I ignores
# it and follows it again; the Calls log, talkgroups.txt and "talkgroup choices.txt" are written.
# Started again, left on that channel, it lands in the middle of a call of Fire on a busy system
# whose identifier updates come rarely: the call's first grant has no frequency yet, and the radio
# follows it once it has; Ctrl+W says it plays and, after the call, that it was last.
# Then, on narrow FM, a two-tone page is spoken and logged in the Pages folder.
# Usage: tests/e2e/run_talkgroups_e2e.sh WINDOWS_BUILD_DIR
# Prints one line per check and last "N passed, M failed"; exits non-zero when a check failed.
build=${1:?usage: run_talkgroups_e2e.sh WINDOWS_BUILD_DIR}
build=$(cd "$build" && pwd)
source "$(dirname "$0")/harness.sh"

for f in BrindlewicksSDR_test.exe bw_test_driver.exe bw_speech_hook.dll bw_menu_probe.dll; do
    if [[ ! -f $build/$f ]]; then check fail "$f is built"; finish; fi
done

e2e_begin talkgroups-e2e 201 240
cp "$build/BrindlewicksSDR_test.exe" "$build/bw_test_driver.exe" "$build/bw_speech_hook.dll" "$build/bw_menu_probe.dll" "$run/"

# Channel 0x1010 of identifier 1 is 851.10625 MHz, where the call plays.
cat >"$work/scene.txt" <<'SCENE'
sticks 1
noise 0.01
p25 851012500 nac=293 id=1,851006250,6250 grant=1001,4321,0x1010
p25voice 851106250 nac=293 pitch=115 seconds=60 start=0
SCENE
# Not a first run: the radio starts on the control channel in P25 with no question on the way.
printf '%s\r\n' "frequency=851.0125" "volume=80" "band=none" "mode=p25" "speak songs=off" "weather asked=yes" \
    "weather watch=off" "updates=off" >"$run/settings.txt"
: >"$work/control.txt"
results=$work/results.txt
W_results=$(wine_path "$results")
W_sound=$(wine_path "$work/sound.wav")
W_names=$(wine_path "$run/talkgroups.txt")
W_choices=$(wine_path "$run/talkgroup choices.txt")
export BW_TEST_SCENE=$(wine_path "$work/scene.txt") BW_TEST_CONTROL=$(wine_path "$work/control.txt") \
    BW_TEST_SOUND=$W_sound

steps=(
    start "$(wine_path "$run/BrindlewicksSDR_test.exe")"
    wait-window "Brindlewick's SDR" 40
    expect-said "P25 digital, system code 293" 30
    expect-said "Talkgroup 1001" 20
    expect-control-text Status "P25 digital, system code 293, playing Talkgroup 1001" 20
    # The call's voice reaches the sound card.
    expect-level "$W_sound" sound 10
    expect-file-contains "$W_choices" "heard=1001" 5
    speech-mark keys ctrl+w expect-said "Playing Talkgroup 1001" 5

    # Ctrl+N names the talkgroup heard last.
    keys ctrl+n
    wait-dialog "Name for talkgroup 1001:" 10
    type "Fire"
    speech-mark keys enter
    expect-said "Talkgroup 1001 is now Fire" 5
    expect-file-contains "$W_names" "1001	Fire" 5

    # Ctrl+I ignores the talkgroup playing, and again follows it.
    speech-mark keys ctrl+i expect-said "Fire is ignored now. Ctrl+I again follows it." 5
    expect-file-contains "$W_choices" "ignore=1001" 5
    speech-mark keys ctrl+i expect-said "Fire is followed again" 5
    expect-file-lacks "$W_choices" "ignore=1001" 5
    close
    wait-exit 20
)

timeout 150 wine explorer /desktop=bwtalkgroups,1024x768 "$run/bw_test_driver.exe" \
    --results "$W_results" --speech "$(wine_path "$work/speech.txt")" "${steps[@]}" >/dev/null 2>"$work/driver.err"

# The restart: settings.txt is the one the program saved at its close.
cat >"$work/scene.txt" <<'SCENE'
sticks 1
noise 0.01
p25 851012500 nac=293 id=1,851006250,6250 grant=1001,4321,0x1010 idevery=2
p25voice 851106250 nac=293 pitch=115 seconds=10 start=0
SCENE
restart=(
    start "$(wine_path "$run/BrindlewicksSDR_test.exe")"
    wait-window "Brindlewick's SDR" 40
    expect-said "P25 digital, system code 293" 30
    expect-said "Fire" 20
    expect-control-text Status "P25 digital, system code 293, playing Fire" 20
    expect-level "$W_sound" sound 10
    speech-mark keys ctrl+w expect-said "Playing Fire" 5
    # The call ends, the stay of 5 s after it runs out.
    expect-control-text Status "waiting for Fire" 30
    sleep 9000
    speech-mark keys ctrl+w expect-said "Nothing playing. Last was Fire, less than a minute ago" 5
    close
    wait-exit 20
)
timeout 150 wine explorer /desktop=bwtalkgroups,1024x768 "$run/bw_test_driver.exe" \
    --results "$W_results" --speech "$(wine_path "$work/speech.txt")" "${restart[@]}" >/dev/null 2>>"$work/driver.err"

# The page: narrow FM with pager tones on and pages spoken.
cat >"$work/scene.txt" <<'SCENE'
sticks 1
noise 0.01
nfm 154430000 page=1000,1500 level=0.3
SCENE
printf '%s\r\n' "frequency=154.43" "volume=80" "band=none" "mode=nfm" "speak songs=off" "weather asked=yes" \
    "weather watch=off" "updates=off" "pager tones=on" "page alert=speak" >"$run/settings.txt"
pages=(
    start "$(wine_path "$run/BrindlewicksSDR_test.exe")"
    wait-window "Brindlewick's SDR" 40
    expect-control-text Status "narrow FM, playing" 30
    # The detector measures each tone to about 0.1 Hz.
    expect-speech "Page: tones 1000.0 and 1500." 20
    expect-speech ", on 154.43 MHz" 5
    close
    wait-exit 20
)
timeout 90 wine explorer /desktop=bwtalkgroups,1024x768 "$run/bw_test_driver.exe" \
    --results "$W_results" --speech "$(wine_path "$work/speech.txt")" "${pages[@]}" >/dev/null 2>>"$work/driver.err"

count_driver_results "$results"
logged=("$run"/Pages/*.txt)
if [[ -f ${logged[0]} ]] && grep -Eq ": tones 1000\.[0-9] and 1(499|500)\.[0-9], on 154\.43 MHz" "${logged[0]}"; then
    check ok "the Pages log holds the page"
else
    check fail "the Pages log holds the page"
fi
calls=("$run"/Calls/*.txt)
# The line is made when the grant comes, so it names the talkgroup as it was named then.
if [[ -f ${calls[0]} ]] && grep -Eq ": (Talkgroup 1001|Fire), radio 4321, on 851.10625 MHz, " "${calls[0]}"; then
    check ok "the Calls log names the call"
else
    check fail "the Calls log names the call"
fi
[[ -n ${BW_E2E_KEEP:-} ]] && echo "note: the run's files are kept in $work"
finish
