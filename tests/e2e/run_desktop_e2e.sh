#!/usr/bin/env bash
# The tray, F9 and come-back tests on a real desktop: windows_shell_desktop_tests.exe on a Wine
# virtual desktop inside Xvfb, where the shell's notification area answers, SendInput reaches the
# keyboard hook and focus and foreground are real. Usage: tests/e2e/run_desktop_e2e.sh WINDOWS_BUILD_DIR
# Prints one line per test and last "N passed, M failed"; exits non-zero when a test failed.
build=${1:?usage: run_desktop_e2e.sh WINDOWS_BUILD_DIR}
build=$(cd "$build" && pwd)
source "$(dirname "$0")/harness.sh"

tests_exe=windows_shell_desktop_tests.exe
if [[ ! -f $build/$tests_exe ]]; then check fail "$tests_exe is built"; finish; fi

e2e_begin desktop-e2e
# A folder of its own, so settings.txt and the second copy's files go there and not into the build.
cp "$build/$tests_exe" "$run/"
# The program itself, started as a second copy by the come-back test (skipped when not built).
[[ -f $build/BrindlewicksSDR.exe ]] && cp "$build/BrindlewicksSDR.exe" "$run/"

xml=$work/results.xml
log=$work/output.txt
# The tests run on the virtual desktop, whose notification area takes the icons.
timeout 150 wine explorer /desktop=bwdesktop,1024x768 "$run/$tests_exe" \
    --gtest_output="xml:$(wine_path "$xml")" >"$log" 2>&1
status=$?

if [[ -s $xml ]]; then
    # One line per test case: <testcase name=".." classname=".." ...> with a <failure> inside when it failed.
    while IFS=$'\t' read -r verdict name; do
        check "$verdict" "$name"
    done < <(awk '
        function attr(line, key,   m) {
            if (match(line, " " key "=\"[^\"]*\"")) { m = substr(line, RSTART + length(key) + 3, RLENGTH - length(key) - 4); return m }
            return ""
        }
        function emit() { if (name != "") print verdict "\t" name; name = "" }
        /<testcase / {
            name = attr($0, "classname") "." attr($0, "name")
            verdict = "ok"
            if (attr($0, "result") == "skipped") name = name " (skipped)"
            if ($0 ~ /\/>[[:space:]]*$/) emit()
            next
        }
        /<failure/ { verdict = "fail" }
        /<\/testcase>/ { emit() }
    ' "$xml")
    if [[ $failed -gt 0 ]]; then grep -E '^(.*Failure|Expected|  Actual|Value of|Which is|.*error:)' "$log" | head -40; fi
else
    check fail "$tests_exe ran and wrote its results (exit $status)"
    tail -30 "$log"
fi
finish
