#!/usr/bin/env bash
# Takes the README screenshot: runs the real program on a virtual X screen,
# types a search as a user would, presses Enter and grabs the screen.
#
# Usage: app/take_screenshot.sh <bin folder with spisotek, data and pictures> <out.png>
# Needs xvfb-run, xdotool and ImageMagick's import (scripts/bootstrap).
set -euo pipefail

bin=$(cd "$1" && pwd)
out=$(realpath -m "$2")
[ -x "$bin/spisotek" ] || { echo "no spisotek in $bin" >&2; exit 1; }

if [ -z "${SPISOTEK_IN_XVFB:-}" ]; then
  exec env SPISOTEK_IN_XVFB=1 xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

cd "$bin"
./spisotek &
app=$!
trap 'kill "$app" 2>/dev/null || true' EXIT

# The window has no manager here, so it sits at its design position.
xdotool search --sync --name "Książka telefoniczna TVK Zorvan" >/dev/null
sleep 1
left=154
top=74
click() { xdotool mousemove $((left + $1)) $((top + $2)) click 1; }

# Subscriber page: the surname field has the focus at start, so the user
# types at once (without a window manager the keyboard follows the pointer,
# which rests on the banner) and Enter runs the search in the locality
# already shown.
xdotool mousemove $((left + 400)) $((top + 40))
xdotool type --delay 40 "nowak"
xdotool key Return
sleep 2
# The pointer off the results, as a reader would leave it.
xdotool mousemove $((left + 700)) $((top + 200))
sleep 0.5
import -window root -crop "831x559+${left}+${top}" +repage "$out"
echo "screenshot: $out"
