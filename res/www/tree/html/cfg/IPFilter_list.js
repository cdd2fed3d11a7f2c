// Who may reach the device: filtering on or off, whether the white or the black list is in force, and the
// address ranges of that list (IPv4 or IPv6, 64 at most). A range goes in as its first and last address of
// one family, the first not past the last; the list is sent whole with the save.
(function () {
    var kRanges = 64;
    var kWhite = 0;

    function listKey(obj) {
        return Number(obj.ChooseIPFilter) === kWhite ? "Whitelist" : "Blacklist";
    }

    function countKey(obj) {
        return Number(obj.ChooseIPFilter) === kWhite ? "WhitelistCount" : "BlacklistCount";
    }

    // ---- addresses as the device holds them: 16 bytes, IPv4 in the first four ----

    function parseV4(s) {
        var parts = s.split(".");
        if (parts.length !== 4)
            return null;
        var out = [];
        for (var i = 0; i < 4; ++i) {
            if (!/^\d{1,3}$/.test(parts[i]) || Number(parts[i]) > 255)
                return null;
            out.push(Number(parts[i]));
        }
        return out;
    }

    function groupsOf(s) {
        if (s === "")
            return [];
        var parts = s.split(":");
        var out = [];
        for (var i = 0; i < parts.length; ++i) {
            if (!/^[0-9a-fA-F]{1,4}$/.test(parts[i]))
                return null;
            out.push(parseInt(parts[i], 16));
        }
        return out;
    }

    function parseV6(s) {
        var halves = s.split("::");
        if (halves.length > 2)
            return null;
        var head = groupsOf(halves[0]);
        var tail = halves.length === 2 ? groupsOf(halves[1]) : [];
        if (!head || !tail)
            return null;
        var missing = 8 - head.length - tail.length;
        if (halves.length === 2 ? missing < 1 : missing !== 0)
            return null;
        var groups = head.concat(new Array(missing + 1).join("0").split("").map(Number), tail);
        var out = [];
        for (var i = 0; i < 8; ++i)
            out.push(groups[i] >> 8, groups[i] & 0xFF);
        return out;
    }

    // {type, bytes} of an address text, or null.
    function parse(s) {
        s = String(s).trim();
        var v4 = parseV4(s);
        if (v4)
            return { type: 0, bytes: v4.concat([0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]) };
        var v6 = s.indexOf(":") >= 0 ? parseV6(s) : null;
        return v6 ? { type: 1, bytes: v6 } : null;
    }

    function format(bytes, type) {
        if (!Array.isArray(bytes) || bytes.length < 16)
            return "";
        if (Number(type) === 0)
            return bytes.slice(0, 4).join(".");
        var groups = [];
        for (var i = 0; i < 8; ++i)
            groups.push(((bytes[2 * i] << 8) | bytes[2 * i + 1]).toString(16));
        // The longest run of two or more zero groups becomes "::".
        var best = -1, bestLen = 1;
        for (var s = 0; s < 8; ++s) {
            var e = s;
            while (e < 8 && groups[e] === "0")
                ++e;
            if (e - s > bestLen) {
                best = s;
                bestLen = e - s;
            }
        }
        if (best < 0)
            return groups.join(":");
        return groups.slice(0, best).join(":") + "::" + groups.slice(best + bestLen).join(":");
    }

    function before(a, b) {
        for (var i = 0; i < 16; ++i) {
            if (a[i] !== b[i])
                return a[i] < b[i];
        }
        return true;
    }

    // ---- the form ----

    var form = CfgForm.single({
        prefix: "IPFilter", pageId: "IPFilter_list", page: 863, title: "IDS_CFGPAGE_IPFILTER_LIST",
        fields: [
            { key: "EnableIPFilter", label: "IDS_IPFILTER_ON", kind: "check" },
            { key: "ChooseIPFilter", label: "IDS_IPFILTER_MODE", kind: "select",
              choices: CfgForm.fixed([[0, "IDS_IPFILTER_WHITE"], [1, "IDS_IPFILTER_BLACK"]]),
              then: function (obj) { obj.RestrictedType = obj.ChooseIPFilter; } }
        ],
        beforeRender: function (obj) { showRanges(obj); }
    });
    if (!form)
        return;

    var make = CfgForm.make;
    var body = form.el("body");
    var list = make("table", { id: "IPFilter_ranges", "class": "cfg_list" });
    body.appendChild(list);
    var adder = make("table", { "class": "cfg_table" });
    var start = make("input", { id: "IPFilter_start", type: "text", "class": "cfg_input" });
    var end = make("input", { id: "IPFilter_end", type: "text", "class": "cfg_input" });
    var add = CfgForm.labelled("button", { id: "IPFilter_add", "class": "cfg_action", type: "button" },
                               "IDS_IPFILTER_ADD");
    adder.appendChild(CfgForm.fieldRow("IDS_IPFILTER_START", start));
    adder.appendChild(CfgForm.fieldRow("IDS_IPFILTER_END", end));
    body.appendChild(adder);
    var addBox = make("div", { "class": "cfg_buttons" });
    addBox.appendChild(add);
    body.appendChild(addBox);

    function popup(id) {
        gVar.paopIcon = "pic_failed";
        ShowPaop(CfgForm.text("IDS_CFGPAGE_IPFILTER_LIST"), CfgForm.text(id));
    }

    function count(obj) {
        var n = Number(obj[countKey(obj)]);
        return isNaN(n) || n < 0 ? 0 : Math.min(n, kRanges, (obj[listKey(obj)] || []).length);
    }

    function showRanges(obj) {
        list.innerHTML = "";
        var head = make("tr");
        ["IDS_IPFILTER_START", "IDS_IPFILTER_END", "IDS_IPFILTER_DELETE"].forEach(function (id) {
            head.appendChild(CfgForm.labelled("th", {}, id));
        });
        list.appendChild(head);
        var ranges = obj[listKey(obj)] || [];
        for (var n = 0; n < count(obj); ++n) {
            var r = ranges[n];
            var tr = make("tr", { id: "IPFilter_range_" + n });
            tr.appendChild(make("td", { id: "IPFilter_range_" + n + "_start" }, format(r.StartIPAddress, r.IPType)));
            tr.appendChild(make("td", { id: "IPFilter_range_" + n + "_end" }, format(r.EndIPAddress, r.IPType)));
            var cell = make("td");
            var del = CfgForm.labelled("button", { id: "IPFilter_delete_" + n, "class": "cfg_action", type: "button" },
                                       "IDS_IPFILTER_DELETE");
            del.onclick = remover(n);
            cell.appendChild(del);
            tr.appendChild(cell);
            list.appendChild(tr);
        }
    }

    function emptyRange() {
        var zeros = [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0];
        return { StartIPAddress: zeros.slice(), EndIPAddress: zeros.slice(), IPType: 0 };
    }

    function remover(n) {
        return function () {
            var obj = form.data;
            if (!obj)
                return;
            var ranges = obj[listKey(obj)];
            var used = count(obj);
            ranges.splice(n, 1);
            ranges.push(emptyRange());
            obj[countKey(obj)] = used - 1;
            form.render();
        };
    }

    add.onclick = function () {
        var obj = form.data;
        if (!obj)
            return;
        var first = parse(start.value);
        var last = parse(end.value === "" ? start.value : end.value);
        if (!first || !last || first.type !== last.type || !before(first.bytes, last.bytes)) {
            popup("IDS_IPFILTER_BAD_RANGE");
            return;
        }
        var used = count(obj);
        if (used >= kRanges) {
            popup("IDS_IPFILTER_FULL");
            return;
        }
        var ranges = obj[listKey(obj)];
        ranges[used] = { StartIPAddress: first.bytes, EndIPAddress: last.bytes, IPType: first.type };
        obj[countKey(obj)] = used + 1;
        start.value = "";
        end.value = "";
        form.render();
    };
}());
