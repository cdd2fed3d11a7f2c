#!/bin/sh
# The KXOnvif functions the shared library defines are exactly those its header exports (the gSOAP
# runtime's callbacks beside them are not part of the interface).
#   exports.sh LIBRARY HEADER
set -u
lib=$1 header=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
nm -D --defined-only "$lib" | awk '{print $3}' | grep '^KXOnvif' | sort >"$dir/exported"
grep -v '^#' "$header" | grep -o 'KXONVIF_API [^(]*(' | sed 's/($//; s/.*[ *]//' | sort >"$dir/declared"
[ -s "$dir/declared" ] || { echo "no exports declared in $header" >&2; exit 1; }
diff "$dir/exported" "$dir/declared" >&2 || { echo "exported (<) and declared (>) differ" >&2; exit 1; }
echo "exports ok: $(wc -l <"$dir/declared") functions"
