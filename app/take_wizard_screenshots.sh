#!/usr/bin/env bash
# Takes the README pictures of the update wizard: runs the real program on a
# virtual X screen over a copy of the demonstration folder, with spisotek.ini
# pointing at a local update server (127.0.0.1) that publishes a what's-new
# text, a licence and a new baza.dat. The server answers slowly where a page
# should stay on screen long enough to be taken; the pages that the main
# window's AutoRun shows only for its short pause are taken by stopping the
# program (SIGSTOP) while they are on screen.
#
# Usage: app/take_wizard_screenshots.sh <bin folder with spisotek, data and pictures> <out dir>
# Needs xvfb-run, xdotool, ImageMagick's import and python3 (scripts/bootstrap).
set -euo pipefail

bin=$(cd "$1" && pwd)
out=$(realpath -m "$2")
[ -x "$bin/spisotek" ] || { echo "no spisotek in $bin" >&2; exit 1; }

if [ -z "${SPISOTEK_IN_XVFB:-}" ]; then
  exec env SPISOTEK_IN_XVFB=1 xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

mkdir -p "$out"
work=$(mktemp -d)
trap 'kill "${app:-}" "${server:-}" 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/app" "$work/site/softupdate/spisotek"
cp -a "$bin/." "$work/app/"
site="$work/site/softupdate/spisotek"

python3 - "$site" <<'PY'
import sys
site = sys.argv[1]
def cp(path, text):
    open(path, "wb").write(text.replace("\n", "\r\n").encode("cp1250"))
old = open(site + "/../../../app/baza.dat", "rb").read()
open(site + "/baza.dat", "wb").write(old + "999999\tZOFIA\tZIELIŃSKA\tNowogród\tŁĄKOWA 3\t222-33-44\r\n".encode("cp1250"))
cp(site + "/nowosci.txt", "Nowości w tej wersji książki:\n\n- 312 nowych abonentów w Nowogrodzie\n- poprawione numery ulic w Modrzyniu\n- nowe firmy w dziale usług\n")
cp(site + "/licencja.txt", "Umowa licencyjna\n\nDane książki telefonicznej są przeznaczone\nwyłącznie dla abonentów Telewizji Kablowej.\nZabrania się ich kopiowania i odsprzedaży.\n")
PY

cat > "$work/server.py" <<'PY'
import http.server, os, sys, time, socketserver
root, portfile = sys.argv[1], sys.argv[2]
# Seconds each answer takes, so that the page before it stays on screen.
slow = {"nowosci.txt": 3.0, "licencja.txt": 3.0}
class Handler(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *a, **k):
        super().__init__(*a, directory=root, **k)
    def log_message(self, *a):
        pass
    def do_GET(self):
        name = os.path.basename(self.path)
        if name == "baza.dat":
            data = open(os.path.join(root, self.path.lstrip("/")), "rb").read()
            self.send_response(200)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            step = max(1, len(data) // 60)
            for i in range(0, len(data), step):
                self.wfile.write(data[i:i + step])
                self.wfile.flush()
                time.sleep(0.1)
            return
        time.sleep(slow.get(name, 0))
        super().do_GET()
class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
server = Server(("127.0.0.1", 0), Handler)
open(portfile, "w").write(str(server.server_address[1]))
server.serve_forever()
PY
python3 "$work/server.py" "$work/site" "$work/port" &
server=$!
for _ in $(seq 50); do [ -s "$work/port" ] && break; sleep 0.1; done
port=$(cat "$work/port")
base="http://127.0.0.1:$port/softupdate/spisotek"
size=$(stat -c %s "$site/baza.dat")
# The control file is Windows-1250, like everything the server publishes.
printf '[update]\r\ndate=01/01/2099\r\nlocalversion={APP}\\baza.dat\r\ndescr=Nowe numery abonentów\r\n[files]\r\ncount=1\r\n[file1]\r\nurl=%s/baza.dat\r\ndescr=Baza abonentów\r\nfilesize=%s\r\n[whatsnew]\r\nfile=%s/nowosci.txt\r\n[eula]\r\nfile=%s/licencja.txt\r\n' \
  "$base" "$size" "$base" "$base" | iconv -f UTF-8 -t CP1250 > "$site/spisotek.inf"
printf '[update]\r\nurl=%s/spisotek.inf\r\n' "$base" > "$work/app/spisotek.ini"

cd "$work/app"
./spisotek &
app=$!
xdotool search --sync --name "Książka telefoniczna TVK Zorvan" >/dev/null
sleep 1
left=154
top=74
click() { xdotool mousemove $((left + $1)) $((top + $2)) click 1; }
shoot() {
  local id
  id=$(xdotool search --name "Aktualizacja Książki telefonicznej" | head -1)
  eval "$(xdotool getwindowgeometry --shell "$id")"
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$out/$1"
  echo "screenshot: $out/$1"
}
# Holds the program still while a short-lived page is taken.
freeze() { kill -STOP "$app"; sleep 0.3; shoot "$1"; kill -CONT "$app"; }

# The "Aktualizacja danych" tab, then its button.
click 60 $((97 + 12))
sleep 0.5
click $((648 + 82)) $((97 + 24 + 317 + 18))
xdotool search --sync --name "Aktualizacja Książki telefonicznej" >/dev/null
sleep 1.5
shoot wizard-1-version.png
sleep 3
shoot wizard-2-whatsnew.png
sleep 3.5
shoot wizard-3-license.png
# The wizard window sits centred on the screen; its pages start at (136, 8).
id=$(xdotool search --name "Aktualizacja Książki telefonicznej" | head -1)
eval "$(xdotool getwindowgeometry --shell "$id")"
wclick() { xdotool mousemove $((X + 136 + $1)) $((Y + 8 + $2)) click 1; }
wclick 20 228
sleep 0.3
wclick 270 236
sleep 0.15
freeze wizard-4-components.png
sleep 2.5
shoot wizard-5-download.png
old=$(md5sum < "$bin/baza.dat")
for _ in $(seq 400); do
  [ "$(md5sum < "$work/app/baza.dat")" != "$old" ] && break
  sleep 0.02
done
sleep 0.1
freeze wizard-6-done.png
sleep 1
