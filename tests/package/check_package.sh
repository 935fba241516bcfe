#!/usr/bin/env bash
# Checks the Debian package that scripts/package built: Debian's own checks (lintian with no error,
# desktop-file-validate, appstreamcli), that apt can install it here, and then the package
# unpacked into a throw-away root: what it holds, the manual pages, the completion, quillmox-cli
# and the window started from there (offscreen, and a copy under Xvfb with its icon), and that an
# installed program keeps its files in the per-user data directory. Prints lintian's findings,
# whatever they are.
# Usage: check_package.sh PATH_TO_DEB
set -uo pipefail
deb=$(realpath "$1")
work=$(mktemp -d)
pid=
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; fi
  rm -rf "$work"
}
trap cleanup EXIT
root=$work/root
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

echo "== $(basename "$deb")"
dpkg-deb --field "$deb" Package Version Architecture Depends Recommends Suggests
# The programs load libcurl by name, so only the explicit dependency keeps it installed.
dpkg-deb --field "$deb" Depends | grep -q 'libcurl4 (>= 7.85.0)' || fail "the package does not depend on libcurl4"
dpkg-deb --field "$deb" Recommends | grep -q 'qt6-image-formats-plugins, libqt6svg6' ||
  fail "the package does not recommend the image plugins of the response view"

echo "== lintian"
lintian --info --display-info --pedantic --fail-on error "$deb" >"$work/lintian" 2>&1 || fail "lintian reports an error"
grep -v '^running with root privileges' "$work/lintian" >"$work/tags"
if [ -s "$work/tags" ]; then cat "$work/tags"; else echo "no tags (pedantic, info and warnings shown)"; fi

echo "== apt"
apt-get install --simulate --no-install-recommends "$deb" >"$work/apt" 2>&1 || { cat "$work/apt"; fail "apt cannot install the package"; }
grep -q '^Inst quillmox\|^Conf quillmox\|quillmox is already' "$work/apt" || { cat "$work/apt"; fail "apt would not install quillmox"; }

dpkg -x "$deb" "$root" || { echo "cannot unpack"; exit 1; }
id=$(sed -n 's|^usr/share/metainfo/\(.*\)\.metainfo\.xml$|\1|p' < <(cd "$root" && find usr -type f))

echo "== desktop entry and AppStream metadata ($id)"
desktop-file-validate "$root/usr/share/applications/$id.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net --pedantic "$root/usr/share/metainfo/$id.metainfo.xml" || fail "appstreamcli validate"
appstreamcli validate-tree --no-net --pedantic "$root" || fail "appstreamcli validate-tree"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$root/usr/share/metainfo/$id.metainfo.xml" ||
  fail "the metadata does not launch the desktop entry"
grep -q "<release version=\"$(dpkg-deb --field "$deb" Version)\"" "$root/usr/share/metainfo/$id.metainfo.xml" ||
  fail "the release notes lack the package's version"

echo "== files"
for size in 16 22 24 32 48 64 128 256; do
  icon=$root/usr/share/icons/hicolor/${size}x${size}/apps/quillmox.png
  [ "$(identify -format '%wx%h' "$icon" 2>/dev/null)" = "${size}x${size}" ] || fail "icon ${size}x${size}"
done
grep -qx 'Icon=quillmox' "$root/usr/share/applications/$id.desktop" || fail "the desktop entry names another icon"
for page in quillmox quillmox-cli; do
  file=$root/usr/share/man/man1/$page.1.gz
  warnings=$(zcat "$file" | preconv -e UTF-8 | groff -man -ww -z -Tutf8 2>&1) && [ -z "$warnings" ] ||
    fail "manual page $page: $warnings"
  lexgrog "$file" | grep -q ": \"$page - " || fail "manual page $page has no whatis entry"
done
[ -f "$root/usr/share/quillmox/installed" ] || fail "no install marker"
[ "$(ls "$root/usr/bin" | tr '\n' ' ')" = "quillmox quillmox-cli " ] || fail "programs: $(ls "$root/usr/bin")"
# The window's icon is a Qt resource linked in from a static library; its tree names the file in
# UTF-16 (big-endian), which only the compiled resource holds.
# grep reads all of it: under pipefail a grep -q that leaves early would fail strings by SIGPIPE.
strings -e b -n 6 "$root/usr/bin/quillmox" | grep -x 'quillmox.png' >/dev/null ||
  fail "the window's icon resource is not in the program"

(cd "$root" && find . | sort) >"$work/unpacked"

echo "== quillmox-cli from the package"
export HOME=$work/home XDG_RUNTIME_DIR=$work/home LANG=C.UTF-8
unset XDG_DATA_HOME
mkdir -p "$HOME"
chmod 700 "$HOME"
data=$HOME/.local/share/Quillmox
"$root/usr/bin/quillmox-cli" --help >"$work/help" || fail "quillmox-cli --help"
head -n 1 "$work/help"
grep -q '^Usage: quillmox-cli' "$work/help" || fail "quillmox-cli --help prints no usage"
"$root/usr/bin/quillmox-cli" list >"$work/list" || fail "quillmox-cli list"
[ -d "$data" ] || fail "quillmox-cli did not use $data"
# The completion completes commands and the names of the records (none yet).
PATH=$root/usr/bin:$PATH bash -c '
  source /usr/share/bash-completion/bash_completion && source "$1" || exit 1
  COMP_WORDS=(quillmox-cli se); COMP_CWORD=1; COMP_LINE="quillmox-cli se"; COMP_POINT=${#COMP_LINE}
  _quillmox_cli quillmox-cli se quillmox-cli
  [ "${COMPREPLY[*]}" = send ]' sh "$root/usr/share/bash-completion/completions/quillmox-cli" ||
  fail "the completion does not complete commands"

echo "== the window from the package (offscreen)"
QT_QPA_PLATFORM=offscreen DBUS_SESSION_BUS_ADDRESS=unix:path=$work/no-bus "$root/usr/bin/quillmox" >"$work/log" 2>&1 &
pid=$!
for _ in $(seq 100); do
  [ -s "$data/Dve.ini" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.2
done
if [ -s "$data/Dve.ini" ]; then
  echo "first start wrote $data/Dve.ini"
  kill -0 "$pid" 2>/dev/null || fail "the window ended by itself"
else
  cat "$work/log"
  fail "the window did not write $data/Dve.ini"
fi
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
pid=
echo "== the window from the package under Xvfb (mapped, with its icon)"
DBUS_SESSION_BUS_ADDRESS=unix:path=$work/no-bus "$(dirname "$0")/../gui/program_starts.sh" "$root/usr/bin/quillmox" xvfb ||
  fail "the window from the package under Xvfb"

# Nothing written into the unpacked root, beside the programs or anywhere else, although whoever
# unpacked it may write there.
(cd "$root" && find . | sort) | diff "$work/unpacked" - >"$work/written" ||
  { sed 's/^/  /' "$work/written"; fail "files written into the installed tree"; }

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "package checks passed"
