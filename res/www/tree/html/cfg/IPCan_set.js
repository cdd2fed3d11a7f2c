// The recorder's IP channels: the camera bound to each, a search of the network for cameras not bound yet,
// and binding, changing and unbinding cameras. Passwords come masked; a masked one sent back keeps the
// password the client holds (the camera's own, for a camera from the search).
(function () {
    var tool = CfgForm.tool("IpCan", "IDS_CFGPAGE_IPCAN_SET");
    if (!tool)
        return;
    var kPage = 530, kReadAll = 1000, kHeld = 1300, kSearch = 1100, kSaveAll = 2000;
    var kAdd = 0, kModify = 1, kDelete = 2;
    var kConnected = 2;
    var kPortMax = 65535;
    var kNameBytes = 36, kHostBytes = 64;
    var kProtocols = [[0, "IDS_IPCAN_PROTO_PRIVATE"], [1, "IDS_IPCAN_PROTO_PRIVATE2"], [4, "IDS_IPCAN_PROTO_ONVIF"]];
    var kFirstCustomProtocol = 32;
    var title = CfgForm.text("IDS_CFGPAGE_IPCAN_SET");
    var make = CfgForm.make;
    var channels = [], found = [];

    function protocolText(code) {
        for (var i = 0; i < kProtocols.length; ++i) {
            if (kProtocols[i][0] === code)
                return CfgForm.text(kProtocols[i][1]);
        }
        return CfgForm.text(code >= kFirstCustomProtocol ? "IDS_IPCAN_PROTO_CUSTOM" : "IDS_IPCAN_PROTO_OTHER") +
               " " + code;
    }

    function heading(table, ids) {
        var tr = make("tr");
        for (var i = 0; i < ids.length; ++i)
            tr.appendChild(ids[i] ? CfgForm.labelled("th", {}, ids[i]) : make("th"));
        table.appendChild(tr);
    }

    function clearRows(table) {
        while (table.rows.length > 1)
            table.deleteRow(1);
    }

    function cell(tr, id, content) {
        var td = make("td", id ? { id: tool.id(id) } : {}, content);
        tr.appendChild(td);
        return td;
    }

    // ---- the channels ----

    var list = make("table", { id: tool.id("channels"), "class": "cfg_list" });
    heading(list, ["", "IDS_CHANNEL", "IDS_IPCAN_ADDRESS", "IDS_IPCAN_PORT", "IDS_IPCAN_PROTOCOL",
                   "IDS_IPCAN_USER", "IDS_IPCAN_STATE"]);
    tool.root.appendChild(list);
    var remove = tool.button("delete", "IDS_IPCAN_DELETE");
    var refresh = tool.button("refresh", "IDS_IPCAN_REFRESH");
    tool.buttons([refresh, remove]);

    function bound(obj) {
        return Number(obj.Enable) !== 0;
    }

    function showChannels(answer) {
        channels = Array.isArray(answer) ? answer : [];
        clearRows(list);
        for (var i = 0; i < channels.length; ++i) {
            var obj = channels[i];
            var ch = Number(obj.ch);
            var tr = make("tr", { id: tool.id("row_" + ch) });
            var tick = make("td");
            tick.appendChild(make("input", { id: tool.id("pick_" + ch), type: "checkbox" }));
            tr.appendChild(tick);
            cell(tr, "ch_" + ch, String(ch + 1));
            var on = bound(obj);
            cell(tr, "ip_" + ch, on ? String(obj.sIPAddr) : "-");
            cell(tr, "port_" + ch, on ? String(obj.Port) : "-");
            cell(tr, "protocol_" + ch, on ? protocolText(Number(obj.Protocol)) : "-");
            cell(tr, "user_" + ch, on ? String(obj.UserName) : "-");
            cell(tr, "state_" + ch, !on ? CfgForm.text("IDS_IPCAN_FREE")
                : CfgForm.text(Number(obj.IPChnStatus) === kConnected ? "IDS_IPCAN_ONLINE" : "IDS_IPCAN_OFFLINE"));
            list.appendChild(tr);
        }
        fillChannelChoice();
    }

    function read(flag) {
        // The reread after a save says nothing of its own: the save's answer is what the operator sees.
        RfParamCall(showChannels, flag === kHeld ? kTitleNoTips : title, kPage, flag, "Get");
    }

    function send(type, data) {
        RfParamCall(function () {
            if (tool.alive())
                read(kHeld);
        }, title, kPage, kSaveAll, "Set", { type: type, data: data });
    }

    remove.onclick = function () {
        var picked = [];
        for (var i = 0; i < channels.length; ++i) {
            var box = tool.el("pick_" + channels[i].ch);
            if (box && box.checked && bound(channels[i]))
                picked.push({ deleteindex: Number(channels[i].ch) });
        }
        if (picked.length === 0) {
            tool.popup("IDS_IPCAN_NONE_PICKED", false);
            return;
        }
        tool.confirm("IDS_IPCAN_DELETE_CONFIRM", function () {
            send(kDelete, picked);
        });
    };
    refresh.onclick = function () {
        read(kReadAll);
    };

    // ---- the search ----

    var search = tool.button("search", "IDS_IPCAN_SEARCH");
    tool.buttons([search]);
    var foundList = make("table", { id: tool.id("found"), "class": "cfg_list" });
    heading(foundList, ["", "IDS_IPCAN_ADDRESS", "IDS_IPCAN_PORT", "IDS_IPCAN_PROTOCOL", "IDS_IPCAN_MAC",
                        "IDS_IPCAN_MAKER", "IDS_IPCAN_TYPE"]);
    tool.root.appendChild(foundList);
    var foundCount = tool.note("found_count");
    var addFound = tool.button("add_found", "IDS_IPCAN_ADD_FOUND");
    tool.buttons([addFound]);

    function showFound(answer) {
        found = Array.isArray(answer) ? answer : [];
        clearRows(foundList);
        for (var i = 0; i < found.length; ++i) {
            var cam = found[i];
            var tr = make("tr", { id: tool.id("found_" + i) });
            var tick = make("td");
            tick.appendChild(make("input", { id: tool.id("found_pick_" + i), type: "checkbox" }));
            tr.appendChild(tick);
            cell(tr, "found_ip_" + i, String(cam.IPAddr));
            cell(tr, "found_port_" + i, String(cam.port));
            cell(tr, "found_protocol_" + i, protocolText(Number(cam.Protocol)));
            cell(tr, "found_mac_" + i, String(cam.MacAddr));
            cell(tr, "found_maker_" + i, String(cam.manufacturer));
            cell(tr, "found_type_" + i, String(cam.devtype));
            foundList.appendChild(tr);
        }
        foundCount.textContent = CfgForm.text("IDS_IPCAN_FOUND") + " " + found.length;
    }

    search.onclick = function () {
        RfParamCall(showFound, title, kPage, kSearch, "Get");
    };

    // A found camera as an add entry: what the search reported, its password still masked.
    function entryOf(cam, ch) {
        var entry = { boundchannel: ch, ip: cam.IPAddr, port: cam.port, protocol: cam.Protocol,
                      username: cam.UserName, password: cam.UserPW, manufacturer: cam.manufacturer,
                      mac: cam.MacAddr, softversion: cam.softversion, devtype: cam.devtype, chnmax: cam.chnmax,
                      WebPort: cam.WebPort, Version: cam.Version, switchflag: cam.switchflag, portnum: cam.portnum,
                      DevTypeULLlo: cam.DevTypeULLlo, DevTypeULLhi: cam.DevTypeULLhi, MulChannel: cam.MulChannel,
                      Ipv6Addr: cam.Ipv6Addr, Enable: 1 };
        var quads = ["Netmask", "GateWay", "Dns1", "Dns2"];
        for (var q = 0; q < quads.length; ++q) {
            for (var i = 0; i < 4; ++i)
                entry[quads[q] + "_" + i] = cam[quads[q] + "_" + i];
        }
        return entry;
    }

    // The ticked cameras go to the free channels, lowest first.
    addFound.onclick = function () {
        var free = [];
        for (var c = 0; c < channels.length; ++c) {
            if (!bound(channels[c]))
                free.push(Number(channels[c].ch));
        }
        var entries = [];
        for (var i = 0; i < found.length; ++i) {
            var box = tool.el("found_pick_" + i);
            if (box && box.checked)
                entries.push(entryOf(found[i], free[entries.length]));
        }
        if (entries.length === 0) {
            tool.popup("IDS_IPCAN_NONE_PICKED", false);
            return;
        }
        if (entries.length > free.length) {
            tool.popup("IDS_IPCAN_NO_FREE", false);
            return;
        }
        send(kAdd, entries);
    };

    // ---- one camera, typed in or changed ----

    var editTable = tool.table();
    var channelChoice = make("select", { id: tool.id("edit_ch") });
    tool.row(editTable, "IDS_CHANNEL", [channelChoice]);
    var address = make("input", { id: tool.id("edit_ip"), type: "text", "class": "cfg_input" });
    tool.row(editTable, "IDS_IPCAN_ADDRESS", [address]);
    var port = make("input", { id: tool.id("edit_port"), type: "number", min: "1", max: String(kPortMax),
                               "class": "cfg_input" });
    tool.row(editTable, "IDS_IPCAN_PORT", [port]);
    var protocol = make("select", { id: tool.id("edit_protocol") });
    for (var p = 0; p < kProtocols.length; ++p)
        protocol.appendChild(CfgForm.labelled("option", { value: String(kProtocols[p][0]) }, kProtocols[p][1]));
    tool.row(editTable, "IDS_IPCAN_PROTOCOL", [protocol]);
    var user = make("input", { id: tool.id("edit_user"), type: "text", "class": "cfg_input" });
    tool.row(editTable, "IDS_IPCAN_USER", [user]);
    var password = make("input", { id: tool.id("edit_password"), type: "password", "class": "cfg_input" });
    tool.row(editTable, "IDS_IPCAN_PASSWORD", [password]);
    var add = tool.button("add", "IDS_IPCAN_ADD");
    var modify = tool.button("modify", "IDS_IPCAN_MODIFY");
    tool.buttons([add, modify]);

    function channelObject(ch) {
        for (var i = 0; i < channels.length; ++i) {
            if (Number(channels[i].ch) === ch)
                return channels[i];
        }
        return null;
    }

    function fillChannelChoice() {
        var keep = channelChoice.value;
        while (channelChoice.firstChild)
            channelChoice.removeChild(channelChoice.firstChild);
        for (var i = 0; i < channels.length; ++i)
            channelChoice.appendChild(make("option", { value: String(channels[i].ch) }, CfgForm.channelName(channels[i].ch)));
        if (keep !== "" && channelObject(Number(keep)))
            channelChoice.value = keep;
        showChannel();
    }

    // The chosen channel's camera in the fields; a free channel leaves the fields for a new camera.
    function showChannel() {
        var obj = channelObject(Number(channelChoice.value));
        if (!obj || !bound(obj))
            return;
        address.value = String(obj.sIPAddr);
        port.value = String(obj.Port);
        var code = String(obj.Protocol);
        if (!protocol.querySelector('option[value="' + code + '"]'))
            protocol.appendChild(make("option", { value: code }, protocolText(Number(code))));
        protocol.value = code;
        user.value = String(obj.UserName);
        password.value = String(obj.UserPW);
    }
    channelChoice.onchange = showChannel;

    // The typed fields, or null (and a message) when one of them cannot be sent.
    function typed() {
        var portNumber = Number(port.value);
        if (address.value.trim() === "" || CfgForm.utf8Length(address.value) > kHostBytes) {
            tool.popup("IDS_IPCAN_BAD_ADDRESS", false);
            return null;
        }
        if (!/^\d+$/.test(port.value) || portNumber < 1 || portNumber > kPortMax) {
            tool.popup("IDS_IPCAN_BAD_PORT", false);
            return null;
        }
        if (CfgForm.utf8Length(user.value) > kNameBytes || CfgForm.utf8Length(password.value) > kNameBytes) {
            tool.popup("IDS_IPCAN_TOO_LONG", false);
            return null;
        }
        return { ip: address.value.trim(), port: portNumber, protocol: Number(protocol.value), username: user.value,
                 password: password.value };
    }

    add.onclick = function () {
        var entry = typed();
        if (!entry || channelChoice.value === "")
            return;
        entry.boundchannel = Number(channelChoice.value);
        send(kAdd, [entry]);
    };

    modify.onclick = function () {
        var ch = Number(channelChoice.value);
        var obj = channelObject(ch);
        if (!obj || !bound(obj)) {
            tool.popup("IDS_IPCAN_NOT_BOUND", false);
            return;
        }
        var entry = typed();
        if (!entry)
            return;
        var mask = String(obj.mask).split(".");
        entry.boundchannel = ch;
        // What the form does not show goes back as the device gave it.
        entry.devalias = obj.DevAlias;
        entry.aliaspos = obj.AliasPos;
        entry.poeflag = obj.poeflag;
        entry.poePhyMode = obj.poePhyMode;
        for (var m = 0; m < 4; ++m)
            entry["netmask_" + m] = Number(mask[m]) || 0;
        send(kModify, entry);
    };

    read(kReadAll);
}());
