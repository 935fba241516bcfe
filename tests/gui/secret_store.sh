#!/bin/sh
# Runs a widget test of what the secret store keeps (the proxy password, the secret constants, the
# client certificate's password) against a real secret store: a fresh gnome-keyring on a private
# session bus ("gnome-keyring"), or with no session bus at all ("none").
set -eu
binary=$1
mode=$2
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_RUNTIME_DIR="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config"
export QT_QPA_PLATFORM=offscreen QUILLMOX_SECRET_STORE="$mode"
chmod 700 "$home"
if [ "$mode" = gnome-keyring ]; then
  # An empty unlock password would not create the keyring.
  exec dbus-run-session -- sh -c 'echo test-unlock | gnome-keyring-daemon --unlock --components=secrets >/dev/null && exec "$0"' "$binary"
else
  DBUS_SESSION_BUS_ADDRESS="unix:path=$home/no-bus" exec "$binary"
fi
