#!/usr/bin/env bash
# Fails when a source file includes a folder its layer may not use. The table below is the
# one statement of the allowed directions; README.md explains it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

# The bare spin rules of the engine (the ninelines_rules library, without SDL): the one part of
# the engine the server may include, so it replays a reported spin with the game's own code.
server_rules() {
    local f
    for f in BetRules ColumnShaper LineEvaluator OutcomeState OutcomeTables SpinRecord SpinReplay \
             SpinSettlement SymbolRules SymbolSet WinRules; do
        printf 'engine/%s.h ' "$f"
    done
}

# folder: the folders (prefixes of include paths) it may include, besides itself.
allowed() {
    case "$1" in
        platform/base)   echo "" ;;
        platform/core)   echo "platform/base" ;;
        platform/net)    echo "platform/base platform/core" ;;
        platform/system) echo "platform/base platform/core" ;;
        platform/audio)  echo "platform/base platform/core" ;;
        platform/assets) echo "platform/base platform/core platform/net platform/system platform/audio" ;;
        platform/ui)     echo "platform/base platform/core platform/net platform/system platform/audio platform/assets" ;;
        platform/render) echo "platform/base platform/core platform/net platform/system platform/audio platform/assets platform/ui" ;;
        platform/purchase) echo "platform/base platform/core platform/system" ;;
        model)    echo "platform" ;;
        effects)  echo "platform model" ;;
        content)  echo "platform model effects" ;;
        online)   echo "platform model" ;;
        progress) echo "platform model effects content" ;;
        engine)   echo "platform model effects content progress" ;;
        bonus)    echo "platform model effects content progress engine" ;;
        store)    echo "platform model effects content progress online" ;;
        lobby)    echo "platform model effects content progress online" ;;
        scenes)   echo "platform model effects content progress online engine bonus store lobby" ;;
        app)      echo "platform model effects content progress online engine bonus store lobby scenes server" ;;
        server)   echo "platform/base model $(server_rules)" ;;
        *)        echo "?" ;;
    esac
}

# The layer a file belongs to: its platform sub-folder, else its top folder under src/.
layer_of() {
    local f="$1"
    case "$f" in
        src/platform/*) echo "$f" | cut -d/ -f2-3 ;;
        src/*) echo "$f" | cut -d/ -f2 ;;
        server/*) echo "server" ;;
    esac
}

status=0
while IFS= read -r file; do
    layer="$(layer_of "$file")"
    rules="$(allowed "$layer")"
    if [ "$rules" = "?" ]; then
        echo "check-layers: $file is in a folder the layer table does not know ($layer)" >&2
        status=1
        continue
    fi
    while IFS= read -r inc; do
        [ -n "$inc" ] || continue
        ok=0
        case "$inc" in "$layer"/*) ok=1 ;; esac
        for prefix in $rules; do
            case "$inc" in "$prefix"/*|"$prefix") ok=1 ;; esac
        done
        # Project includes are rooted at src/ or at the top; anything else is a library header.
        top="${inc%%/*}"
        if [ "$top" = "$inc" ] || { [ ! -d "src/$top" ] && [ "$top" != "server" ]; }; then
            ok=1
        fi
        if [ $ok -eq 0 ]; then
            echo "check-layers: $file includes \"$inc\", which $layer may not use" >&2
            status=1
        fi
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(find src server -name '*.h' -o -name '*.cpp' | sort)

if [ $status -eq 0 ]; then
    echo "check-layers: every include points down"
fi
exit $status
