# The playback page's group tree in the probe's widget dumps, for the end-to-end scripts that tick its
# channels (sourced after e2e_common.sh, whose py it reads the dump with; needs $root).
# tree_rows: the tree's shown rows as "icon x y w h name" lines.
tree_rows() {
    py '"\n".join("%s %d %d %d %d %s" % (i, r[0][0], r[0][1], r[0][2], r[0][3], c[0]) for c, r, i in
                  zip(cls("KxTreeView")[0]["cells"], cls("KxTreeView")[0]["rects"], cls("KxTreeView")[0]["icons"]))'
}
# expand_all [CHANNELS]: whether the tree shows that many channel rows (4 by default). The tree starts
# collapsed: each call double-clicks the first group row that shows no rows under it.
expand_all() {
    take_dump && tree_rows >"$root/tree.txt" || return 1
    [ "$(grep -vc '^grp' "$root/tree.txt")" -ge "${1:-4}" ] && return 0
    python3 - "$root/tree.txt" >"$root/closed.txt" <<'PY' || return 1
import sys
rows = [l.split(None, 5) for l in open(sys.argv[1])]
for k, r in enumerate(rows):
    if r[0].startswith("grp") and (k + 1 == len(rows) or int(rows[k + 1][1]) <= int(r[1])):
        print(int(r[1]) + int(r[3]) // 2, int(r[2]) + int(r[4]) // 2)
        sys.exit(0)
sys.exit(1)
PY
    read -r gx gy <"$root/closed.txt"
    xdotool mousemove "$gx" "$gy" click --repeat 2 --delay 80 1
    return 1
}
