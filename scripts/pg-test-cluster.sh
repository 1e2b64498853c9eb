#!/usr/bin/env bash
# A throwaway PostgreSQL cluster for the tests, on 127.0.0.1 and a free port:
#   pg-test-cluster.sh start STATE   initdb + start in a new folder under /tmp; writes
#                                    STATE/url (a postgresql:// URI with its password, mode 600)
#   pg-test-cluster.sh stop STATE    stops it and removes its folder
# As root it runs the server as the unprivileged user "nobody". The cluster holds nothing but
# test data and goes away with "stop".
set -euo pipefail
command="${1:-}"
state="${2:-}"
if [ -z "$command" ] || [ -z "$state" ]; then
    echo "usage: $0 start|stop STATE-FOLDER" >&2
    exit 2
fi
bin=/usr/lib/postgresql/15/bin
as_owner=()
if [ "$(id -u)" -eq 0 ]; then
    as_owner=(runuser -u nobody --)
fi

stop() {
    if [ -f "$state/dir" ]; then
        local dir
        dir="$(cat "$state/dir")"
        if [ -d "$dir/data" ]; then
            (cd "$dir" && "${as_owner[@]}" "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1) || true
        fi
        case "$dir" in
            /tmp/ninelines-pg-*) rm -rf "$dir" ;;
        esac
    fi
    rm -f "$state/dir" "$state/url"
}

# A port nothing on 127.0.0.1 answers on, below the range the system hands out to outgoing
# connections (which a listener could not bind either).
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

case "$command" in
    start)
        if [ ! -x "$bin/initdb" ]; then
            echo "pg-test-cluster: $bin/initdb is missing (scripts/setup.sh installs postgresql)" >&2
            exit 1
        fi
        mkdir -p "$state"
        stop
        dir="$(mktemp -d /tmp/ninelines-pg-XXXXXX)"
        echo "$dir" >"$state/dir"  # so that a stop cleans up even after a failed start
        chmod 700 "$dir"
        password="$(head -c 18 /dev/urandom | od -An -tx1 | tr -d ' \n')"
        printf '%s\n' "$password" >"$dir/pwfile"
        if [ "$(id -u)" -eq 0 ]; then
            chown -R nobody "$dir"
        fi
        cd "$dir"
        "${as_owner[@]}" "$bin/initdb" -D "$dir/data" -U ninelines --pwfile="$dir/pwfile" -A scram-sha-256 \
            --no-sync -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 || {
            cat "$dir/initdb.log" >&2
            exit 1
        }
        rm -f "$dir/pwfile"
        # A free port is picked before the server binds it: should another program take it
        # meanwhile, the start is tried again on another.
        started=0
        for _ in 1 2 3; do
            port="$(free_port)"
            if "${as_owner[@]}" "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 30 \
                -o "-h 127.0.0.1 -p $port -k $dir -c fsync=off -c synchronous_commit=off -c max_connections=200" \
                start >/dev/null; then
                started=1
                break
            fi
        done
        if [ "$started" -ne 1 ]; then
            cat "$dir/server.log" >&2
            exit 1
        fi
        (umask 077 && echo "postgresql://ninelines:$password@127.0.0.1:$port/postgres" >"$state/url")
        echo "pg-test-cluster: started on 127.0.0.1:$port"
        ;;
    stop)
        stop
        echo "pg-test-cluster: stopped"
        ;;
    *)
        echo "usage: $0 start|stop STATE-FOLDER" >&2
        exit 2
        ;;
esac
