#!/usr/bin/env bash
# server/nginx.conf.sample in front of game servers on one PostgreSQL database, all on
# 127.0.0.1, for the tests and the load benchmark:
#
#   nginx-front.sh start STATE --server-bin PATH --db URI --content DIR [--servers N]
#                  [--rate R] [--burst N] [--nginx-cores LIST] [--server-cores LIST[/LIST...]]
#                  [--server-threads N]
#   nginx-front.sh stop STATE
#
# start makes a self-signed certificate for the sample's host name, starts N ninelines-server
# processes (default 2) on free ports, and starts nginx with the sample configuration, changed
# only where a machine-local run must differ: its ports (HTTPS, the HTTP redirect, and one
# plain-HTTP listener for measurements), the certificate, the content folder, the upstream
# servers, and the request rate and burst per address of the game exchanges (--rate, --burst;
# the sample's 20r/s and 40 are per player, and a load run comes from one address). For
# measurements, nginx (a worker per core) and the servers (in turn, one list each) are pinned
# to cores with taskset, and --server-threads sets each server's --threads. It writes
# STATE/ports ("https= http= plain= servers=...").
# stop ends everything start began and removes STATE.
set -euo pipefail
trap 'echo "nginx-front: failed at line $LINENO: $BASH_COMMAND" >&2' ERR
root="$(cd "$(dirname "$0")/.." && pwd)"
command="${1:-}"
state="${2:-}"
shift 2 || true
if [ -z "$command" ] || [ -z "$state" ]; then
    echo "usage: $0 start|stop STATE [options]" >&2
    exit 2
fi

stop() {
    if [ -f "$state/nginx.pid" ]; then
        kill -QUIT "$(cat "$state/nginx.pid")" 2>/dev/null || true
    fi
    for pidfile in "$state"/server*.pid; do
        [ -f "$pidfile" ] && kill -TERM "$(cat "$pidfile")" 2>/dev/null || true
    done
    # Bounded wait, then no mercy.
    for _ in $(seq 1 50); do
        alive=0
        for pidfile in "$state"/nginx.pid "$state"/server*.pid; do
            [ -f "$pidfile" ] && kill -0 "$(cat "$pidfile")" 2>/dev/null && alive=1
        done
        [ "$alive" -eq 0 ] && break
        sleep 0.1
    done
    for pidfile in "$state"/nginx.pid "$state"/server*.pid; do
        [ -f "$pidfile" ] && kill -KILL "$(cat "$pidfile")" 2>/dev/null || true
    done
    rm -rf "$state"
}

free_port() {
    local port low
    low="$(cut -f1 /proc/sys/net/ipv4/ip_local_port_range 2>/dev/null || echo 32768)"
    [ "$low" -gt 12000 ] || low=32768
    for _ in $(seq 1 200); do
        port=$((10000 + RANDOM % (low - 10000)))
        if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
            echo "$port"
            return 0
        fi
    done
    return 1
}

if [ "$command" = "stop" ]; then
    stop
    exit 0
fi
if [ "$command" != "start" ]; then
    echo "usage: $0 start|stop STATE [options]" >&2
    exit 2
fi

server_bin="" db="" content="" servers=2 rate="" burst="" nginx_cores="" server_cores="" server_threads=""
while [ $# -gt 0 ]; do
    case "$1" in
        --server-bin) server_bin="$2"; shift 2 ;;
        --db) db="$2"; shift 2 ;;
        --content) content="$2"; shift 2 ;;
        --servers) servers="$2"; shift 2 ;;
        --rate) rate="$2"; shift 2 ;;
        --burst) burst="$2"; shift 2 ;;
        --nginx-cores) nginx_cores="$2"; shift 2 ;;
        --server-cores) server_cores="$2"; shift 2 ;;
        --server-threads) server_threads="$2"; shift 2 ;;
        *) echo "nginx-front: unknown option $1" >&2; exit 2 ;;
    esac
done
if [ -z "$server_bin" ] || [ -z "$db" ] || [ -z "$content" ]; then
    echo "nginx-front: --server-bin, --db and --content are needed" >&2
    exit 2
fi

rm -rf "$state"
mkdir -p "$state"/avatars "$state"/logs "$state"/tmp
# nginx's workers may run as another user: they need to reach the content and temporary folders.
chmod 755 "$state" "$state/tmp"
chmod 777 "$state/tmp"

host=slots.example.org
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=$host" -addext "subjectAltName=DNS:$host" \
    -keyout "$state/key.pem" -out "$state/cert.pem" >/dev/null 2>&1

# A password never goes on a command line (every user of the machine sees those): one given in
# the URI goes into a password file for the servers instead.
if [[ "$db" =~ ^(postgres(ql)?://)([^:@/]+):([^@/]*)@(.*)$ ]]; then
    (umask 077 && printf '*:*:*:%s:%s\n' "${BASH_REMATCH[3]}" "${BASH_REMATCH[4]}" >"$state/pgpass")
    export PGPASSFILE="$state/pgpass"
    db="${BASH_REMATCH[1]}${BASH_REMATCH[3]}@${BASH_REMATCH[5]}"
fi

# The game servers, each on a free port it picks itself.
upstreams=""
server_ports=""
IFS=/ read -r -a core_lists <<<"$server_cores"
for i in $(seq 1 "$servers"); do
    pin=()
    if [ ${#core_lists[@]} -gt 0 ]; then
        pin=(taskset -c "${core_lists[$(((i - 1) % ${#core_lists[@]}))]}")
    fi
    "${pin[@]}" "$server_bin" --listen 127.0.0.1:0 --db "$db" --avatars "$state/avatars" --content "$content" \
        --trusted-proxy 127.0.0.1 --quiet ${server_threads:+--threads "$server_threads"} \
        >"$state/server$i.out" 2>"$state/server$i.err" &
    echo $! >"$state/server$i.pid"
done
for i in $(seq 1 "$servers"); do
    port=""
    for _ in $(seq 1 100); do
        port="$(sed -n 's|^ninelines-server listening on http://127.0.0.1:\([0-9]*\)/$|\1|p' "$state/server$i.out")"
        [ -n "$port" ] && break
        if ! kill -0 "$(cat "$state/server$i.pid")" 2>/dev/null; then
            break
        fi
        sleep 0.1
    done
    if [ -z "$port" ]; then
        echo "nginx-front: server $i did not start:" >&2
        cat "$state/server$i.err" >&2
        stop
        exit 1
    fi
    upstreams="$upstreams    server 127.0.0.1:$port;\n"
    server_ports="$server_ports${server_ports:+,}$port"
done

# Free ports are picked before nginx binds them: should another program take one meanwhile,
# the start is tried again with new ones.
started=0
for attempt in 1 2 3; do
    https="$(free_port)"
    http="$(free_port)"
    plain="$(free_port)"
    sample="$root/server/nginx.conf.sample"
    edits=(
        -e "s|^    server 127.0.0.1:8080;|$upstreams|"
        -e "s|^    listen 80;|    listen 127.0.0.1:$http;|"
        -e "/^    listen \[::\]:80;/d"
        -e "s|^    listen 443 ssl http2;|    listen 127.0.0.1:$https ssl http2;\n    listen 127.0.0.1:$plain;|"
        -e "/^    listen \[::\]:443 ssl http2;/d"
        -e "s|/etc/letsencrypt/live/$host/fullchain.pem|$state/cert.pem|"
        -e "s|/etc/letsencrypt/live/$host/privkey.pem|$state/key.pem|"
        -e "s|/srv/ninelines/content|$content|"
    )
    if [ -n "$rate" ]; then
        edits+=(-e "s|rate=20r/s|rate=$rate|")
    fi
    if [ -n "$burst" ]; then
        edits+=(-e "s|zone=ninelines_game burst=40|zone=ninelines_game burst=$burst|")
    fi
    {
        echo "pid $state/nginx.pid;"
        echo "error_log $state/logs/error.log warn;"
        if [ -n "$nginx_cores" ]; then
            echo "worker_processes $(taskset -c "$nginx_cores" nproc);"
        else
            echo "worker_processes 2;"
        fi
        echo "events { worker_connections 1024; }"
        echo "http {"
        echo "    access_log off;"
        echo "    client_body_temp_path $state/tmp/body;"
        echo "    proxy_temp_path $state/tmp/proxy;"
        echo "    fastcgi_temp_path $state/tmp/fastcgi;"
        echo "    uwsgi_temp_path $state/tmp/uwsgi;"
        echo "    scgi_temp_path $state/tmp/scgi;"
        echo "    include /etc/nginx/mime.types;"
        sed "${edits[@]}" "$sample"
        echo "}"
    } >"$state/nginx.conf"

    if ! nginx -t -q -p "$state" -c "$state/nginx.conf" 2>"$state/logs/check.log"; then
        echo "nginx-front: the configuration does not load:" >&2
        cat "$state/logs/check.log" >&2
        stop
        exit 1
    fi
    nginx_pin=()
    [ -n "$nginx_cores" ] && nginx_pin=(taskset -c "$nginx_cores")
    if "${nginx_pin[@]}" nginx -p "$state" -c "$state/nginx.conf" 2>>"$state/logs/error.log"; then
        for _ in $(seq 1 50); do
            if [ -s "$state/nginx.pid" ] && (exec 3<>"/dev/tcp/127.0.0.1/$https") 2>/dev/null; then
                started=1
                break
            fi
            sleep 0.1
        done
        break
    fi
done
if [ "$started" -ne 1 ]; then
    echo "nginx-front: nginx did not start:" >&2
    tail -n 20 "$state/logs/error.log" >&2
    stop
    exit 1
fi
echo "https=$https http=$http plain=$plain servers=$server_ports" >"$state/ports"
echo "nginx-front: nginx on 127.0.0.1:$https (TLS), :$http, :$plain; servers on $server_ports"
