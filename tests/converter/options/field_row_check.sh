#!/usr/bin/env bash
# Checks that an option row compiles over a field of its own type and is
# refused at compile time over a field of another type.
# field_row_check.sh CXX CONVERTER_SOURCE_DIR
set -uo pipefail
cxx=$1
src=$(dirname "$0")/FieldRowProbe.cpp
compile() { "$cxx" -std=c++20 -fsyntax-only -I"$2" -DFIELD_TYPE="$1" "$src" 2>&1; }

if ! out=$(compile int32_t "$2"); then
    echo "a row over an int32_t field did not compile:"; echo "$out"; exit 1
fi
for wrong in int64_t double float uint32_t; do
    if out=$(compile "$wrong" "$2"); then
        echo "a 32-bit integer row over a $wrong field compiled"; exit 1
    fi
    if ! grep -q "the field's type is not the one the row's flags store" <<<"$out"; then
        echo "a row over a $wrong field failed for another reason:"; echo "$out"; exit 1
    fi
done
echo "rows compile only over fields of their own type"
