#!/usr/bin/env bash
# The source folders are floors that only look down: console <- geodesy <- output <- input <- app.
# A file may include headers of its own floor and of the floors below it, never of one above.
# Fails, naming each include that runs up, when one does.
set -u
src=${1:?usage: check_floors.sh SOURCE_FOLDER}
floors=(console geodesy output input app)

floor_of() {
    local i
    for i in "${!floors[@]}"; do [ "${floors[$i]}" = "$1" ] && { echo "$i"; return; }; done
    echo -1
}

bad=0
checked=0
for folder in "$src"/*/; do
    name=$(basename "$folder")
    own=$(floor_of "$name")
    if [ "$own" -lt 0 ]; then
        echo "src/$name/ is on no floor: add it to tests/layout/check_floors.sh"
        bad=$((bad + 1))
        continue
    fi
    while IFS=: read -r file line text; do
        target=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^/"]+)\/.*/\1/' <<< "$text")
        up=$(floor_of "$target")
        checked=$((checked + 1))
        if [ "$up" -lt 0 ] || [ "$up" -gt "$own" ]; then
            echo "${file#"$src"/}:$line includes a header of $target/, above $name/: $text"
            bad=$((bad + 1))
        fi
    done < <(grep -HnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^/"]+/' "$folder"*.h "$folder"*.cpp 2>/dev/null)
done
echo "$checked includes checked, $bad running up"
[ "$bad" -eq 0 ]
