#!/usr/bin/env bash
# Serving a 1,000,000-entry publication through the operator's caching edge: an origin nginx
# with deploy/nginx/spisotek.conf and an edge nginx with deploy/nginx/spisotek-edge.conf on
# 127.0.0.1, and fresh clients running `spisotek-cli update` against the edge.
#   clients per second, CONCURRENT clients at a time, CLIENTS in all
#   bytes the edge served and the origin's share of them
#   one client's whole update against one curl fetching the same six files (no expansion)
#
# Usage: bench/edge/compare_edge.sh [BUILD_DIR] [ROUNDS]
# BUILD_DIR needs the spisotek-gen, spisotek-publish and spisotek-cli targets (configure with
# -DCMAKE_BUILD_TYPE=Release). Environment: ENTRIES (1000000), CLIENTS (48), CONCURRENT (8).
# The client-against-curl rounds alternate which goes first; the best round of each is compared.
set -euo pipefail

here=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-build-bench}" && pwd)
rounds=${2:-5}
entries=${ENTRIES:-1000000}
clients=${CLIENTS:-48}
concurrent=${CONCURRENT:-8}

nginx=$(command -v nginx || echo /usr/sbin/nginx)
[ -x "$nginx" ] || { echo "nginx is missing (scripts/bootstrap installs nginx-light)"; exit 1; }
command -v curl >/dev/null || { echo "curl is missing (scripts/bootstrap installs it)"; exit 1; }

work=$(mktemp -d)
chmod 755 "$work"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
origin_port=$(free_port)
edge_port=$(free_port)
while [ "$edge_port" = "$origin_port" ]; do edge_port=$(free_port); done

# One nginx in the foreground: $1 its folder, $2 the server block, already adapted.
start_nginx() {
  local dir=$1 block=$2
  mkdir -p "$dir"
  {
    echo "daemon off; master_process off; pid $dir/nginx.pid; error_log $dir/error.log;"
    echo "events { worker_connections 1024; }"
    echo "http {"
    for temp in client_body proxy fastcgi uwsgi scgi; do echo "  ${temp}_temp_path $dir/$temp;"; done
    echo "  log_format bench '\"\$request\" \$status \$upstream_cache_status \$body_bytes_sent';"
    echo "  access_log $dir/access.log bench;"
    echo "$block"
    echo "}"
  } >"$dir/nginx.conf"
  "$nginx" -p "$dir" -c "$dir/nginx.conf" -e "$dir/error.log" &
  pids+=($!)
}
wait_port() {
  for _ in $(seq 100); do curl -s -o /dev/null "http://127.0.0.1:$1/" && return 0; sleep 0.05; done
  echo "nginx on port $1 did not start"; exit 1
}

site="$work/site"
mkdir -p "$work/dir" "$site"
"$build/bin/spisotek-gen" --out "$work/dir" --subscribers "$entries" --seed 1 >/dev/null
"$build/bin/spisotek-publish" --from "$work/dir" --to "$site" --compress \
  --base-url "http://127.0.0.1:$edge_port" >/dev/null
chmod -R a+rX "$site"

start_nginx "$work/origin" "$(sed -e "s|listen 80;|listen 127.0.0.1:$origin_port;|" \
  -e "s|root /srv/spisotek;|root $site;|" "$here/deploy/nginx/spisotek.conf")"
start_nginx "$work/edge" "$(sed -e "s|listen 80;|listen 127.0.0.1:$edge_port;|" \
  -e "s|server aktualizacje.example.pl:80;|server 127.0.0.1:$origin_port;|" \
  -e "s|proxy_cache_path /var/cache/nginx/spisotek |proxy_cache_path $work/edge/cache |" \
  "$here/deploy/nginx/spisotek-edge.conf")"
wait_port "$origin_port"
wait_port "$edge_port"

control="http://127.0.0.1:$edge_port/softupdate/spisotek/spisotek.inf"
urls=("$control")
while IFS= read -r line; do urls+=("${line#url=}"); done < <(tr -d '\r' <"$site/softupdate/spisotek/spisotek.inf" | grep '^url=')
publication_bytes=0
for url in "${urls[@]:1}"; do
  publication_bytes=$((publication_bytes + $(stat -c %s "$site/${url#http://127.0.0.1:$edge_port/}")))
done

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.6f\n", b - a }'; }
best() { awk -v a="$1" -v b="$2" 'BEGIN { print (b < a) ? b : a }'; }
bytes_in() { awk '{ s += $NF } END { printf "%d\n", s }' "$1"; }

# Each client as on a machine of its own: one user's updates share a private temp folder,
# which a city's clients do not.
client_dir() {
  rm -rf "$1" "$1.tmp"
  mkdir -p "$1" "$1.tmp"
  printf '[update]\r\nurl=%s\r\n' "$control" >"$1/spisotek.ini"
}
one_client() {
  env -u XDG_RUNTIME_DIR TMPDIR="$1.tmp" "$build/bin/spisotek-cli" update --dir "$1" --yes \
    >/dev/null 2>"$1.err" || { echo "client $1 failed:"; cat "$1.err"; exit 1; }
}
check_client() {
  for f in baza.dat baza_firm.dat firmy_2.dat miejscowosci.dat firmy.dat; do
    cmp -s "$work/dir/$f" "$1/$f" || { echo "client $1: $f differs"; exit 1; }
  done
}

# The first client fills the edge's cache; the load runs against a warm edge, as after the
# first minute of an announcement.
client_dir "$work/c/warm"
one_client "$work/c/warm"
check_client "$work/c/warm"
sleep 0.5  # nginx logs a request once it has answered it
origin_before=$(bytes_in "$work/origin/access.log")
edge_before=$(bytes_in "$work/edge/access.log")

# Only the clients' runs are timed; their folders are checked and removed between waves.
load_time=0
for ((first = 0; first < clients; first += concurrent)); do
  wave=()
  for ((i = first; i < first + concurrent && i < clients; i++)); do client_dir "$work/c/$i"; done
  start=$(now)
  for ((i = first; i < first + concurrent && i < clients; i++)); do
    one_client "$work/c/$i" &
    wave+=($!)
  done
  for pid in "${wave[@]}"; do wait "$pid"; done
  load_time=$(awk -v a="$load_time" -v b="$(elapsed "$start" "$(now)")" 'BEGIN { print a + b }')
  for ((i = first; i < first + concurrent && i < clients; i++)); do check_client "$work/c/$i"; done
  rm -rf "$work"/c/[0-9]*
done
sleep 0.5
origin_bytes=$(( $(bytes_in "$work/origin/access.log") - origin_before ))
edge_bytes=$(( $(bytes_in "$work/edge/access.log") - edge_before ))

run_client() {
  client_dir "$work/c/single"
  local start end
  start=$(now)
  one_client "$work/c/single"
  end=$(now)
  check_client "$work/c/single"
  elapsed "$start" "$end"
}
run_curl() {
  rm -rf "$work/curl"
  mkdir -p "$work/curl"
  local start end
  start=$(now)
  local args=()
  for url in "${urls[@]}"; do args+=(-o "$work/curl/${url##*/}" "$url"); done
  curl -sf "${args[@]}"
  end=$(now)
  elapsed "$start" "$end"
}
best_client=999999
best_curl=999999
for i in $(seq "$rounds"); do
  if ((i % 2)); then c=$(run_curl); e=$(run_client); else e=$(run_client); c=$(run_curl); fi
  printf 'round %d: curl %.3f s, spisotek-cli update %.3f s\n' "$i" "$c" "$e"
  best_client=$(best "$best_client" "$e")
  best_curl=$(best "$best_curl" "$c")
done

sleep 0.5
origin_all=$(bytes_in "$work/origin/access.log")
edge_all=$(bytes_in "$work/edge/access.log")

awk -v entries="$entries" -v pub="$publication_bytes" -v n="$clients" -v conc="$concurrent" \
    -v t="$load_time" -v ob="$origin_bytes" -v eb="$edge_bytes" -v oa="$origin_all" \
    -v ea="$edge_all" -v cl="$best_client" -v cu="$best_curl" 'BEGIN {
  printf "publication: %d entries, %d bytes in its five files\n", entries, pub
  printf "load: %d clients, %d at a time, in %.2f s: %.2f clients/s, %.1f MB/s served by the edge\n",
         n, conc, t, n / t, eb / t / 1e6
  printf "bytes served by the edge during the load: %d; by the origin: %d (%.3f%%)\n",
         eb, ob, eb ? 100 * ob / eb : 0
  printf "whole run incl. the first client and the single-client rounds: edge %d, origin %d (%.2f%%)\n",
         ea, oa, ea ? 100 * oa / ea : 0
  printf "one client, best of rounds: spisotek-cli update %.3f s, curl (same files, no expansion) %.3f s, ratio %.2f\n",
         cl, cu, cl / cu
}'
