#!/bin/sh
# Releases of the map archive installed through the built program, as `vaultrix_install` does it: the
# day-fresh index.zip in the user's archive folder names two releases whose ZIPs a web server on loopback
# hands out through curl. The map installs under its own folder with its modinfo.txt and is recorded in
# installed.txt; the map pack for a mod whose folder name no system can look up fails with its message,
# and the program carries on and quits by itself.
# Usage: vaultrix_check.sh <zorva> <game folder>
set -eu
zorva=$1
game=$2
work=$(mktemp -d)
server=""
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$work"' EXIT
user="$work/user/zorva-source-port"
mkdir -p "$work/www" "$user/vaultrix" "$user/mods"
command -v curl >/dev/null 2>&1 || { echo "vaultrix check: skipped, no curl"; exit 0; }

python3 - "$work/www" "$work/port" <<'PY' &
import http.server, os, sys
os.chdir(sys.argv[1])
class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass
httpd = http.server.HTTPServer(("127.0.0.1", 0), Quiet)
with open(sys.argv[2] + ".tmp", "w") as f:
    f.write(str(httpd.server_address[1]))
os.rename(sys.argv[2] + ".tmp", sys.argv[2])
httpd.serve_forever()
PY
server=$!
for _ in $(seq 50); do [ -f "$work/port" ] && break; sleep 0.1; done
[ -f "$work/port" ] || { echo "the web server did not start"; exit 1; }
port=$(cat "$work/port")

python3 - "$work/www" "$user/vaultrix/index.zip" "$port" <<'PY'
import hashlib, io, json, sys, zipfile
www, index, port = sys.argv[1], sys.argv[2], sys.argv[3]
def release(stem, files):
    data = io.BytesIO()
    with zipfile.ZipFile(data, "w") as z:
        for name, body in files:
            z.writestr(name, body)
    body = data.getvalue()
    with open("%s/%s.zip" % (www, stem), "wb") as f:
        f.write(body)
    sha = hashlib.sha256(body).hexdigest()
    return sha, {"sha256": sha, "bytes": len(body), "urls": ["http://127.0.0.1:%s/%s.zip" % (port, stem)],
                 "tags": ["title=%s" % stem.capitalize(), "filename=%s.zip" % stem, "game_mode=singleplayer",
                          "release_date=2026-01-01"],
                 "install": {"extract": "{base}"}}
records = [release("goodmap", [("Start.BSP", "map"), ("readme.txt", "hi")]),
           release("longname", [("a" * 300 + "/maps/x.bsp", "x")])]
with zipfile.ZipFile(index, "w") as z:
    for sha, record in records:
        z.writestr("json/by-sha256/%s.json" % sha, json.dumps(record))
PY

(cd "$work" && "$zorva" -basedir "$game" -userdir "$work/user" -headless -width 320 -height 200 \
    -autoquit 10 "+vaultrix_install =goodmap =longname") >"$work/run.log" 2>&1 ||
    { echo "the program did not end by itself"; cat "$work/run.log"; exit 1; }
fail() {
    echo "$1"
    cat "$work/run.log"
    exit 1
}
grep -q "vaultrix: installed goodmap into goodmap" "$work/run.log" || fail "goodmap was not installed"
[ "$(cat "$user/mods/goodmap/maps/start.bsp")" = "map" ] || fail "no mods/goodmap/maps/start.bsp"
[ "$(cat "$user/mods/goodmap/modinfo.txt")" = 'title "Goodmap"' ] || fail "goodmap's modinfo.txt is wrong"
grep -q " goodmap\$" "$user/vaultrix/installed.txt" || fail "installed.txt lacks goodmap"
grep -q "vaultrix: longname failed: needs a* installed first" "$work/run.log" ||
    fail "the map pack for a missing mod did not fail with its message"
[ ! -e "$user/mods/longname" ] || fail "the refused release wrote files"
grep -q "vaultrix: done, 1 installed, 1 failed" "$work/run.log" || fail "the request did not finish"
ls "$user/vaultrix"/*.zip 2>/dev/null | grep -v index.zip && fail "a download was left behind"
echo "vaultrix check passed"
