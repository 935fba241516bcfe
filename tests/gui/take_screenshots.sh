#!/usr/bin/env bash
# Runs the screenshot tour on a real X server (Xvfb) and checks what it wrote: request.png,
# constants.png and changelog.png, all of the window's size.
# Usage: take_screenshots.sh PATH_TO_SCREENSHOT_TOUR [OUTPUT_DIRECTORY]
# Without an output directory the screenshots go to a temporary one, removed at the end.
set -euo pipefail
tour=$1
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
chmod 700 "$home"
out=${2:-$home/screenshots}
mkdir -p "$out"

# A fixed zone and locale, the Chinese font of the bootstrap, and a session bus of its own with a
# secret store, as a desktop has (an empty unlock password would not create the keyring).
env HOME="$home" XDG_RUNTIME_DIR="$home" XDG_DATA_HOME="$home/.local/share" LANG=C.UTF-8 TZ=Asia/Shanghai \
  QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- sh -c \
  'echo screenshot-unlock | gnome-keyring-daemon --unlock --components=secrets >/dev/null && exec "$0" "$1"' \
  "$tour" "$out" | tee "$home/sizes"

sizes=$(cut -d' ' -f2 "$home/sizes" | sort -u)
for shot in request constants changelog; do
  [ -s "$out/$shot.png" ] || { echo "missing $shot.png"; exit 1; }
done
[ "$(printf '%s\n' "$sizes" | wc -l)" = 1 ] || { echo "the screenshots differ in size: $sizes"; exit 1; }
echo "screenshots of the window ($sizes) in ${2:-a temporary directory}"
