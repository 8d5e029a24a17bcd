#!/usr/bin/env bash
# The window tables once more on a small laptop's display, 1024 x 600, with a
# window manager: every settings, equipment, camera and tool window, the About
# box and each pane of the main window on its own must show every control
# whole and stay on the display.
source "$(dirname "$0")/../support/script_lib.sh"

run_small() {
  xvfb-run -a -s "-screen 0 1024x600x24 -nolisten tcp" "$support/with_wm.sh" "$@" >"$home/small.txt" 2>&1 ||
    fail "$* at 1024 x 600: $(grep -E 'Failure|FAILED|: (too small|outside|overlap|not level|off the)' "$home/small.txt" | head -n 20)"
}
run_small "$build/tests/dialogs_guitests" --gtest_filter='*WindowLayout*'
run_small "$build/tests/tools_guitests" --gtest_filter='*ToolLayout*'
run_small "$build/tests/app_guitests" --gtest_filter='*EachPaneAlone*'
run_small "$build/tests/cameras_guitests" --gtest_filter='*ShowsEveryControlWhole*'
run_small "$build/tests/core_guitests" --gtest_filter='*ShowsEveryControlWhole*'
echo "windows checked at 1024 x 600"
