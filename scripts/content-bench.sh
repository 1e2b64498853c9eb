#!/usr/bin/env bash
# The content server beside nginx serving the same files on the same cores, measured with wrk:
# a small file (a content list) and a 2 MB bundle, as requests per second and CPU time per
# request, each as a ratio to nginx.
#
#   content-bench.sh SERVER_BIN [SERVER_BIN...] [--cores LIST] [--wrk-cores LIST] [--seconds N]
#                    [--connections N]
#
# Both servers are pinned to the same cores (default 2,3) and wrk to others (default 4-7). With
# several server programs (an older build beside a newer one) each is measured in turn, and
# nginx again before each, so the ratios of one run compare.
set -euo pipefail
bins=()
cores="2,3" wrk_cores="4-7" seconds=5 connections=64
while [ $# -gt 0 ]; do
    case "$1" in
        --cores) cores="$2"; shift 2 ;;
        --wrk-cores) wrk_cores="$2"; shift 2 ;;
        --seconds) seconds="$2"; shift 2 ;;
        --connections) connections="$2"; shift 2 ;;
        --*) echo "content-bench: unknown option $1" >&2; exit 2 ;;
        *) bins+=("$1"); shift ;;
    esac
done
[ ${#bins[@]} -gt 0 ] || { echo "usage: $0 SERVER_BIN [SERVER_BIN...] [options]" >&2; exit 2; }
command -v wrk >/dev/null || { echo "content-bench: needs wrk (scripts/setup.sh installs it)" >&2; exit 2; }

tmp="$(mktemp -d "${TMPDIR:-/tmp}/ninelines-content-bench.XXXXXX")"
server_pid=""
cleanup() {
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
    [ -f "$tmp/nginx.pid" ] && kill -QUIT "$(cat "$tmp/nginx.pid")" 2>/dev/null || true
    sleep 0.2
    rm -rf "$tmp"
}
trap cleanup EXIT
chmod 755 "$tmp"
mkdir -p "$tmp/content/Android" "$tmp/logs" "$tmp/tmp"
chmod -R 755 "$tmp/content"
chmod 777 "$tmp/tmp"
# A content list of a few games, and a bundle of 2 MB.
printf '{"Items":[%s]}' "$(for i in $(seq 1 6); do printf '{"Name":"game%d","LevelRequire":%d},' "$i" "$i"; done | sed 's/,$//')" \
    >"$tmp/content/data4.txt"
head -c $((2 << 20)) /dev/urandom >"$tmp/content/Android/bundle"
chmod 644 "$tmp/content/data4.txt" "$tmp/content/Android/bundle"

port_of() { sed -n 's|^ninelines-server listening on http://127.0.0.1:\([0-9]*\)/$|\1|p' "$1" 2>/dev/null; }

# A port below the ephemeral range, where no outgoing connection holds it.
theirs=""
for _ in $(seq 50); do
    candidate=$((12000 + RANDOM % 18000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null; then
        theirs="$candidate"
        break
    fi
done
workers="$(echo "$cores" | tr ',' '\n' | wc -l)"
cat >"$tmp/nginx.conf" <<CONF
pid $tmp/nginx.pid;
error_log $tmp/logs/error.log warn;
worker_processes $workers;
events { worker_connections 4096; }
http {
    access_log off;
    sendfile on;
    tcp_nopush on;
    client_body_temp_path $tmp/tmp/body;
    proxy_temp_path $tmp/tmp/proxy;
    fastcgi_temp_path $tmp/tmp/fastcgi;
    uwsgi_temp_path $tmp/tmp/uwsgi;
    scgi_temp_path $tmp/tmp/scgi;
    server {
        listen 127.0.0.1:$theirs;
        root $tmp/content;
        location / { add_header Cache-Control "no-cache"; }
    }
}
CONF
taskset -c "$cores" nginx -p "$tmp" -c "$tmp/nginx.conf"
sleep 0.3

# CPU time (user + system, clock ticks) of processes, and the requests per second wrk reached;
# the CPU time per request is the steadier figure on a machine that is busy with other work.
ticks() {
    local total=0 pid
    for pid in "$@"; do
        total=$((total + $(awk '{print $14 + $15}' "/proc/$pid/stat")))
    done
    echo "$total"
}
hz="$(getconf CLK_TCK)"
measure() { # URL PIDS... -> "REQUESTS_PER_SECOND MICROSECONDS_OF_CPU_PER_REQUEST"
    local url="$1" before after out requests
    shift
    before="$(ticks "$@")"
    out="$(taskset -c "$wrk_cores" wrk -t2 -c"$connections" -d"${seconds}s" "$url")"
    after="$(ticks "$@")"
    requests="$(echo "$out" | awk '/requests in/ {print $1}')"
    echo "$(echo "$out" | awk '/^Requests\/sec/ {print $2}')" \
        "$(awk -v t=$((after - before)) -v hz="$hz" -v n="$requests" 'BEGIN { print t / hz * 1e6 / n }')"
}
for bin in "${bins[@]}"; do
    taskset -c "$cores" "$bin" --listen 127.0.0.1:0 --content "$tmp/content" --quiet >"$tmp/server.out" 2>&1 &
    server_pid=$!
    for _ in $(seq 100); do
        [ -n "$(port_of "$tmp/server.out")" ] && break
        sleep 0.05
    done
    ours="$(port_of "$tmp/server.out")"
    [ -n "$ours" ] || { cat "$tmp/server.out" >&2; exit 1; }
    echo "$bin"
    for file in data4.txt Android/bundle; do
        [ "$(curl -s "http://127.0.0.1:$ours/$file" | md5sum)" = "$(md5sum <"$tmp/content/$file")" ] ||
            { echo "content-bench: the server's $file differs" >&2; exit 1; }
        read -r b bcpu < <(measure "http://127.0.0.1:$theirs/$file" $(pgrep -P "$(cat "$tmp/nginx.pid")"))
        read -r a acpu < <(measure "http://127.0.0.1:$ours/$file" "$server_pid")
        printf '  %-15s ours %7.0f req/s %6.1f us CPU each   nginx %7.0f req/s %6.1f us   ratio %.2f (by CPU %.2f)\n' \
            "$file" "$a" "$acpu" "$b" "$bcpu" "$(awk -v a="$a" -v b="$b" 'BEGIN { print a / b }')" \
            "$(awk -v a="$acpu" -v b="$bcpu" 'BEGIN { print b / a }')"
    done
    kill "$server_pid"
    wait "$server_pid" 2>/dev/null || true
    server_pid=""
done
