#!/usr/bin/env bash
# End-to-end updates test: the test build of the program on a Wine virtual desktop inside Xvfb,
# with the stand-in curl.exe and tar.exe in the prefix's system folder and a web folder offering
# version 0.7.2, whose zip holds a copy of the test build and a change log. A first run asks how
# updates are handled, offers the new version and puts it in place at once with a restart; in
# automatic mode the update is downloaded quietly and put in place when the program closes.
# Usage: tests/e2e/run_updates_e2e.sh WINDOWS_BUILD_DIR
# Prints one line per check and last "N passed, M failed"; exits non-zero when a check failed.
build=${1:?usage: run_updates_e2e.sh WINDOWS_BUILD_DIR}
build=$(cd "$build" && pwd)
source "$(dirname "$0")/harness.sh"

for f in BrindlewicksSDR_test.exe bw_test_driver.exe bw_speech_hook.dll bw_menu_probe.dll bw_make_zip.exe \
         standins/curl.exe standins/tar.exe; do
    if [[ ! -f $build/$f ]]; then check fail "$f is built"; finish; fi
done
base=$(sed -n 's/^BW_UPDATE_BASE:STRING=//p' "$build/CMakeCache.txt")
if [[ $base != https://* ]]; then check fail "the build's update address is known"; finish; fi

e2e_begin updates-e2e
program=BrindlewicksSDR_test.exe
# Where the program looks for the system's curl.exe and tar.exe.
cp "$build/standins/curl.exe" "$build/standins/tar.exe" "$WINEPREFIX/drive_c/windows/system32/"

# The web folder: the zip (a copy of the test build, marked at its end so the new file can be told
# from the old, and the change log) behind the download address, and update.txt naming it.
web=$work/web
mkdir -p "$web/zip/sdr"
cp "$build/$program" "$web/zip/sdr/$program"
printf 'BW-UPDATE-0.7.2' >>"$web/zip/sdr/$program"
printf 'Version 0.7.2 - June 2025\r\n- The radio starts faster.\r\n\r\nVersion 0.7.1 - May 2025\r\n- The first version.\r\n' \
    >"$web/zip/sdr/Change log.txt"
zip_name="Brindlewicks SDR 0.7.2.zip"
wine "$build/bw_make_zip.exe" "$(wine_path "$web/$zip_name")" \
    "sdr/$program=$(wine_path "$web/zip/sdr/$program")" \
    "sdr/Change log.txt=$(wine_path "$web/zip/sdr/Change log.txt")" >/dev/null 2>&1
if [[ ! -s $web/$zip_name ]]; then check fail "the update zip is made"; finish; fi
size=$(stat -c %s "$web/$zip_name")
digest=$(sha256sum "$web/$zip_name" | cut -d' ' -f1)
printf "Brindlewick's SDR update information\r\nVersion: 0.7.2\r\nZip: %s\r\nSize: %s\r\nSHA-256: %s\r\n\r\nVersion 0.7.2 - June 2025\r\n- The radio starts faster.\r\nVersion 0.7.1 - May 2025\r\n- The first version.\r\n" \
    "$zip_name" "$size" "$digest" >"$web/update.txt"
printf '%s\tfile update.txt\r\n%s\tfile %s\r\n' "$base/update.txt" \
    "$base/download.php?f=Brindlewicks%20SDR%200.7.2.zip&from=update" "$zip_name" >"$web/answers.txt"

printf 'sticks 1\nnoise 0.02\nwfm 100700000 tone=1000 level=0.5\n' >"$work/scene.txt"
export BW_TEST_SCENE=$(wine_path "$work/scene.txt") BW_TEST_SOUND=$(wine_path "$work/sound.wav")
export BW_CURL_WEB=$(wine_path "$web") BW_CURL_LOG=$(wine_path "$work/curl.txt")
results=$work/results.txt

drive() {  # the test driver on the virtual desktop with the given steps
    timeout 150 wine explorer /desktop=bwupdates,1024x768 "$run/bw_test_driver.exe" \
        --results "$(wine_path "$results")" --speech "$(wine_path "$work/speech.txt")" "$@" >/dev/null 2>&1
}

# A first run, asking first: the first-use window comes on the first tick and the radio waits for
# it; OK takes "Ask me first" and checks quietly; the offer comes; "Update now" downloads, puts the
# new file in place and starts it, which shows what's new and removes the old file.
cp "$build/$program" "$build/bw_test_driver.exe" "$build/bw_speech_hook.dll" "$build/bw_menu_probe.dll" "$run/"
drive start "$(wine_path "$run/$program")" \
    wait-window "Brindlewick's SDR" 40 \
    wait-dialog "Set where you are now?" 40 sleep 500 keys n \
    wait-dialog "New: updates for Brindlewick's SDR" 20 \
    expect-control-text Status "waiting to start" 2 \
    wait-dialog "Please choose one:" 1 \
    speech-mark keys tab keys space \
    expect-said "Updates: ask me first" 10 \
    wait-dialog "Version 0.7.2 is out. What's new:" 20 \
    wait-dialog "- The radio starts faster." 1 \
    expect-said "Ctrl+Space stops the radio, Ctrl+M mutes." 20 \
    speech-mark keys tab keys space \
    expect-said "Downloading version 0.7.2" 10 \
    wait-exit 60 \
    adopt-window "Brindlewick's SDR" 40 \
    wait-dialog "Updated to version 0.7.1. What's new:" 20 \
    wait-dialog "- The radio starts faster." 1 \
    expect-file-contains "$(wine_path "$run/settings.txt")" "updates=ask" 10 \
    sleep 2000 keys escape \
    close wait-exit 20
tail -c 15 "$run/$program" | grep -q 'BW-UPDATE-0.7.2' && check ok "the program file is the new one" ||
    check fail "the program file is the new one"
[[ ! -e $run/$program.old ]] && check ok "the new copy removed the old file" || check fail "the new copy removed the old file"
[[ ! -e "$run/update in progress" ]] && check ok "no work folder is left" || check fail "no work folder is left"
grep -q '^- The radio starts faster' "$run/Change log.txt" && check ok "the change log came with the update" ||
    check fail "the change log came with the update"
! grep -q '^updated from=' "$run/settings.txt" && check ok "\"updated from\" is gone once what's new was shown" ||
    check fail "\"updated from\" is gone once what's new was shown"
grep -q 'download.php?f=Brindlewicks%20SDR%200.7.2.zip&from=update' "$work/curl.txt" &&
    check ok "the zip was asked for by its encoded name" || check fail "the zip was asked for by its encoded name"
grep -q $'\t--proto\t=https\t--proto-redir\t=https\t' "$work/curl.txt" && check ok "curl was kept to https" ||
    check fail "curl was kept to https"

# Automatic mode: the quiet check downloads the update, which goes in when the program closes;
# nothing starts again.
run=$work/run2
mkdir -p "$run"
cp "$build/$program" "$build/bw_test_driver.exe" "$build/bw_speech_hook.dll" "$build/bw_menu_probe.dll" "$run/"
printf 'updates=automatic\r\n' >"$run/settings.txt"
cp "$work/run/presets.txt" "$run/presets.txt"
drive start "$(wine_path "$run/$program")" \
    wait-window "Brindlewick's SDR" 40 \
    wait-dialog "Set where you are now?" 40 sleep 500 keys n \
    expect-said "Version 0.7.2 is downloaded. It goes in when you close the program." 30 \
    close wait-exit 30 \
    expect-no-window "Brindlewick's SDR" 5
tail -c 15 "$run/$program" | grep -q 'BW-UPDATE-0.7.2' && check ok "closing put the new program file in place" ||
    check fail "closing put the new program file in place"
[[ -e $run/$program.old ]] && check ok "the old file waits for the next start" || check fail "the old file waits for the next start"
grep -q '^updated from=0.7.1' "$run/settings.txt" && check ok "\"updated from=0.7.1\" is saved" ||
    check fail "\"updated from=0.7.1\" is saved"

count_driver_results "$results"
finish
