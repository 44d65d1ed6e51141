#!/usr/bin/env bash
# Checks that the converter's stage folders include only downward: a file in
# a folder may include from its own folder and from those listed before it in
# the README's layout row for converter/, never from one listed after it.
#   scripts/check-include-order.sh [tree]   checks the tree (default: this one)
#   scripts/check-include-order.sh --self-test   shows the check fails on a wrong include
set -uo pipefail

check() {
    local top=$1
    local row
    row=$(grep -m1 '^| `converter/` |' "$top/README.md") || {
        echo "README.md has no layout row for converter/"
        return 1
    }
    # The folders in the row's order, bottom first.
    local -a order
    read -r -a order <<<"$(grep -o '`[a-z]*/`' <<<"${row#*|*|}" | tr -d '`/' | tr '\n' ' ')"
    local -A rank=()
    local i
    for i in "${!order[@]}"; do rank[${order[$i]}]=$i; done

    local bad=0 dir folder file line target
    for dir in "$top"/converter/*/; do
        folder=$(basename "$dir")
        if [[ -z ${rank[$folder]+x} ]]; then
            echo "converter/$folder/ is not in the README's layout row for converter/"
            bad=1
            continue
        fi
        while IFS=: read -r file line target; do
            target=${target#*\"}
            target=${target%%/*}
            [[ -n ${rank[$target]+x} ]] || continue
            if ((rank[$target] > rank[$folder])); then
                echo "${file#"$top"/}:$line: $folder/ includes from $target/, which comes after it"
                bad=1
            fi
        done < <(grep -Hn '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[a-z]*/' \
            "$dir"*.h "$dir"*.cpp 2>/dev/null)
    done
    return $bad
}

self_test() {
    local tmp
    tmp=$(mktemp -d)
    trap 'rm -rf "$tmp"' RETURN
    mkdir -p "$tmp/converter/low" "$tmp/converter/high"
    printf '| folder | what |\n| `converter/` | `low/` below; `high/` above |\n' >"$tmp/README.md"
    printf '#include "low/Low.h"\n' >"$tmp/converter/high/High.cpp"
    printf '#include <string>\n' >"$tmp/converter/low/Low.h"
    if ! check "$tmp" >/dev/null; then
        echo "self-test: a downward include was refused"
        return 1
    fi
    printf '#include "high/High.h"\n' >"$tmp/converter/low/Low.cpp"
    if check "$tmp" >/dev/null; then
        echo "self-test: an upward include was not found"
        return 1
    fi
    rm "$tmp/converter/low/Low.cpp"
    mkdir "$tmp/converter/other"
    if check "$tmp" >/dev/null; then
        echo "self-test: a folder missing from the README was not found"
        return 1
    fi
    echo "self-test: upward includes and unlisted folders are refused"
}

if [[ ${1:-} == --self-test ]]; then
    self_test
    exit
fi
top=${1:-$(cd "$(dirname "$0")/.." && pwd)}
check "$top" && echo "converter folders include only downward"
