#!/usr/bin/env bash
# Publishing a 1,000,000-entry directory with --compress, and its SZDD compression side by side
# with the classic compressor (mscompress, same format) and gzip on the same files:
#   size of the compressed files        against mscompress   (goal: no larger)
#   compression time (spisotek-szdd)    against gzip -9      (goal: no slower)
#   expansion throughput (the client's) against gzip -dc     (goal: at least half)
#
# Usage: bench/publish/compare_compress.sh [BUILD_DIR] [ROUNDS]
# BUILD_DIR needs the spisotek-gen, spisotek-publish, spisotek-szdd and expand_files targets
# (configure with -DSPISOTEK_BENCH=ON -DCMAKE_BUILD_TYPE=Release). Timed steps run once per
# round each, alternating which goes first; the best round of each is compared.
set -euo pipefail

build=${1:-build-bench}
rounds=${2:-3}
entries=${ENTRIES:-1000000}

for tool in mscompress gzip; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/bootstrap installs it)"; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/dir" "$work/site" "$work/classic" "$work/szdd" "$work/gzip" "$work/expand"

"$build/bin/spisotek-gen" --out "$work/dir" --subscribers "$entries" --seed 1 >/dev/null
files=(baza.dat baza_firm.dat firmy_2.dat miejscowosci.dat firmy.dat)
raw_bytes=0
for f in "${files[@]}"; do raw_bytes=$((raw_bytes + $(stat -c %s "$work/dir/$f"))); done

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.6f\n", b - a }'; }
best() { awk -v a="$1" -v b="$2" 'BEGIN { print (b < a) ? b : a }'; }

# The whole publication once: table checks, compression, staging, read-back, serving.
start=$(now)
"$build/bin/spisotek-publish" --from "$work/dir" --to "$work/site" --compress >/dev/null
publish_time=$(elapsed "$start" "$(now)")
published=$(ls -d "$work"/site/softupdate/spisotek/p*)
published_bytes=0
for f in "${files[@]}"; do
  published_bytes=$((published_bytes + $(stat -c %s "$published/${f%?}_")))
done

# The classic compressor, once (it is slow): its sizes.
classic_bytes=0
start=$(now)
for f in "${files[@]}"; do
  cp "$work/dir/$f" "$work/classic/$f"
  (cd "$work/classic" && mscompress "$f")
  classic_bytes=$((classic_bytes + $(stat -c %s "$work/classic/${f}_")))
done
classic_time=$(elapsed "$start" "$(now)")

run_szdd() {
  local start end
  start=$(now)
  for f in "${files[@]}"; do "$build/bin/spisotek-szdd" "$work/dir/$f" "$work/szdd/${f%?}_"; done
  end=$(now)
  elapsed "$start" "$end"
}
run_gzip() {
  local start end
  start=$(now)
  for f in "${files[@]}"; do gzip -9 -c "$work/dir/$f" >"$work/gzip/$f.gz"; done
  end=$(now)
  elapsed "$start" "$end"
}
run_expand() {
  for f in "${files[@]}"; do cp "$work/szdd/${f%?}_" "$work/expand/${f%?}_"; done
  local start end
  start=$(now)
  "$build/bin/expand_files" "$work"/expand/*_
  end=$(now)
  for f in "${files[@]}"; do
    cmp -s "$work/dir/$f" "$work/expand/$f" || { echo "expanded $f differs" >&2; exit 1; }
    rm -f "$work/expand/$f"
  done
  elapsed "$start" "$end"
}
run_gunzip() {
  local start end
  start=$(now)
  for f in "${files[@]}"; do gzip -dc "$work/gzip/$f.gz" >/dev/null; done
  end=$(now)
  elapsed "$start" "$end"
}

best_szdd=999999 best_gzip=999999 best_expand=999999 best_gunzip=999999
for i in $(seq "$rounds"); do
  if ((i % 2)); then s=$(run_szdd); g=$(run_gzip); else g=$(run_gzip); s=$(run_szdd); fi
  if ((i % 2)); then e=$(run_expand); d=$(run_gunzip); else d=$(run_gunzip); e=$(run_expand); fi
  printf 'round %d: compress spisotek-szdd %.3f s, gzip -9 %.3f s; expand client %.3f s, gzip -dc %.3f s\n' \
    "$i" "$s" "$g" "$e" "$d"
  best_szdd=$(best "$best_szdd" "$s")
  best_gzip=$(best "$best_gzip" "$g")
  best_expand=$(best "$best_expand" "$e")
  best_gunzip=$(best "$best_gunzip" "$d")
done
szdd_bytes=0
gzip_bytes=0
for f in "${files[@]}"; do
  szdd_bytes=$((szdd_bytes + $(stat -c %s "$work/szdd/${f%?}_")))
  gzip_bytes=$((gzip_bytes + $(stat -c %s "$work/gzip/$f.gz")))
done
[ "$szdd_bytes" -eq "$published_bytes" ] || { echo "the tool and the publisher differ"; exit 1; }

awk -v raw="$raw_bytes" -v pub="$published_bytes" -v cls="$classic_bytes" -v gz="$gzip_bytes" \
    -v pt="$publish_time" -v ct="$classic_time" -v s="$best_szdd" -v g="$best_gzip" \
    -v e="$best_expand" -v d="$best_gunzip" -v n="$entries" 'BEGIN {
  mb = raw / 1e6
  printf "%d entries, %.1f MB of tables\n", n, mb
  printf "publish --compress (checks, compression, read-back, serving): %.3f s\n", pt
  printf "size: SZDD %d bytes, mscompress %d bytes (%.2f%%; goal: at most 100%%), gzip -9 %d bytes\n", pub, cls, 100 * pub / cls, gz
  printf "compression: spisotek-szdd %.3f s, gzip -9 %.3f s (%.2f x gzip -9; goal: at most 1), mscompress %.3f s\n", s, g, s / g, ct
  printf "expansion: client %.3f s (%.0f MB/s), gzip -dc %.3f s (%.0f MB/s): %.0f%% of gzip -dc (goal: at least 50%%)\n", e, mb / e, d, mb / d, 100 * d / e
}'
