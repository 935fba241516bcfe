#!/usr/bin/env bash
# Starts the real program from a copy in an empty directory and checks what a first start leaves
# there. With "xvfb" it runs in a real X server, waits for the window to be mapped and checks that
# it carries its icon and lies inside the screen. QUILLMOX_XVFB_SCREEN sets the X screen
# (1024x768x24 unless given).
# QUILLMOX_SCREENSHOT=FILE keeps a screenshot of the X screen.
set -euo pipefail
program=$1
platform=$2
work=$(mktemp -d)
pid=
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/bin" "$work/home"
cp "$program" "$work/bin/quillmox"
export HOME="$work/home" XDG_RUNTIME_DIR="$work/home"

wait_for() {  # wait_for SECONDS COMMAND...
  local deadline=$((SECONDS + $1)); shift
  until "$@"; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.2
  done
}

if [ "$platform" = offscreen ]; then
  QT_QPA_PLATFORM=offscreen "$work/bin/quillmox" >"$work/log" 2>&1 &
  pid=$!
  wait_for 20 test -s "$work/bin/Dve.ini" || { cat "$work/log"; echo "Dve.ini did not appear"; exit 1; }
else
  export QT_QPA_PLATFORM=xcb
  screen=${QUILLMOX_XVFB_SCREEN:-1024x768x24}
  xvfb-run -a -s "-screen 0 $screen" sh -c '
    "$1/bin/quillmox" >"$1/log" 2>&1 &
    app=$!
    i=0
    until xwininfo -root -tree 2>/dev/null | grep -q "\"Quillmox 2018\""; do
      i=$((i + 1)); [ $i -lt 100 ] || { echo "window not mapped"; cat "$1/log"; kill $app; exit 1; }
      sleep 0.2
    done
    sleep 1
    # The window gives the desktop its icon: _NET_WM_ICON begins with its width and height.
    id=$(xwininfo -root -tree | sed -n "s/^ *\(0x[0-9a-f]*\) \"Quillmox 2018\".*/\1/p" | head -n 1)
    icon=$(xprop -id "$id" -f _NET_WM_ICON 32c "=\$0x\$1" _NET_WM_ICON)
    case $icon in
      *=[1-9]*x[1-9]*) echo "window icon ${icon#*=}" ;;
      *) echo "the window has no icon: $icon"; kill $app; exit 1 ;;
    esac
    # The whole window lies on the screen, its tab bar and status bar with it.
    eval "$(xwininfo -id "$id" | sed -n "s/^ *Absolute upper-left X: *\(-*[0-9]*\)/x=\1/p; s/^ *Absolute upper-left Y: *\(-*[0-9]*\)/y=\1/p; s/^ *Width: *\([0-9]*\)/w=\1/p; s/^ *Height: *\([0-9]*\)/h=\1/p")"
    eval "$(xwininfo -root | sed -n "s/^ *Width: *\([0-9]*\)/sw=\1/p; s/^ *Height: *\([0-9]*\)/sh=\1/p")"
    echo "window ${w}x${h} at $x,$y on ${sw}x${sh}"
    if [ "$x" -lt 0 ] || [ "$y" -lt 0 ] || [ $((x + w)) -gt "$sw" ] || [ $((y + h)) -gt "$sh" ]; then
      echo "the window reaches past the screen"; kill $app; exit 1
    fi
    if [ -n "${QUILLMOX_SCREENSHOT:-}" ]; then import -window root "$QUILLMOX_SCREENSHOT"; fi
    kill -0 $app || { echo "program ended early"; exit 1; }
    kill $app
  ' sh "$work"
fi

# A first start leaves the program and Dve.ini, nothing else.
listing=$(cd "$work/bin" && ls -A | sort | tr '\n' ' ')
[ "$listing" = "Dve.ini quillmox " ] || { echo "unexpected files: $listing"; exit 1; }
echo "program started and wrote Dve.ini"
