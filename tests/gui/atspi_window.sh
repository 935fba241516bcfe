#!/usr/bin/env bash
# Starts the real program on a real X server (Xvfb) with an accessibility bus of its own and reads
# and drives it as a screen reader would (atspi_window.py): a send to a local server, whose status
# line (before the answer), status bar, log and response view are read back through AT-SPI; then
# with 保存历史 on a second send that 历史篇 lists.
# Usage: atspi_window.sh PROGRAM [SCREENSHOT_DIRECTORY]
set -euo pipefail
program=$1
shots=${2:-}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
server=
cleanup() {
  if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/bin" "$work/home" "$work/site"
chmod 700 "$work/home"
cp "$program" "$work/bin/quillmox"
printf '{"code":0,"msg":"\\u6210\\u529f","data":{"items":[1,2,3],"name":"quillmox"}}' >"$work/site/answer.json"

# A loopback server of the test's own, on a port the system picks.
/usr/bin/python3 -c '
import http.server, socketserver, sys, os
os.chdir(sys.argv[1])
class Handler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args): pass
with socketserver.TCPServer(("127.0.0.1", 0), Handler) as httpd:
    print(httpd.server_address[1], flush=True)
    httpd.serve_forever()
' "$work/site" >"$work/port" &
server=$!
for _ in $(seq 50); do [ -s "$work/port" ] && break; sleep 0.1; done
port=$(cat "$work/port")
url="http://127.0.0.1:$port/answer.json"

shot() { [ -n "$shots" ] && echo "shot $shots/$1.png" || echo "show [label]状态"; }

export HOME="$work/home" XDG_RUNTIME_DIR="$work/home" LANG=C.UTF-8 TZ=Asia/Shanghai QT_QPA_PLATFORM=xcb \
  QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- sh -c '
  /usr/libexec/at-spi-bus-launcher --launch-immediately &
  launcher=$!
  "$1/bin/quillmox" >"$1/log" 2>&1 &
  app=$!
  shift
  /usr/bin/python3 "$@"
  code=$?
  kill $app $launcher 2>/dev/null
  [ $code = 0 ] || cat "$HOME/../log" 2>/dev/null
  exit $code
' sh "$work" "$here/atspi_window.py" Quillmox \
  "show 版本" \
  "set URL=$url" \
  "press 提交请求(原)" \
  "wait [label]状态~GET 200 OK" \
  "wait 左侧结果~$(printf '【状态】GET 200 OK · ')" \
  "wait 左侧结果~$(printf '字节\n【返回】{"code":0')" \
  "wait [label]200 OK~200 OK" \
  "wait [text]正文~$(printf '"msg": "成功"')" \
  "wait [filler]耗时~首字节" \
  "$(shot response-view)" \
  "tab  设置篇" \
  "press 保存历史" \
  "tab  基础篇" \
  "set URL=http://127.0.0.1:$port/missing.json" \
  "press 提交请求(原)" \
  "wait [label]状态~GET 404" \
  "tab  历史篇" \
  "holds [table]历史~404" \
  "$(shot history)"
echo "the window was read and driven through AT-SPI"
