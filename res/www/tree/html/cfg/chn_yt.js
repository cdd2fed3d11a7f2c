// The PTZ line of each channel (protocol, address, serial settings, cruise) and the shown channel's eight
// cruise tours. The line settings of every channel go out together, since the device refuses two cruising
// channels at one address and the answer names them; a tour goes out with its own channel alone.
(function () {
    var kTours = 8;
    var kPoints = 32;
    var kPointKeys = ["preset", "speed", "delay"];

    function numbers(list) {
        return function () {
            return list.map(function (label, i) { return { value: i, label: label }; });
        };
    }

    var form = CfgForm.fields({
        prefix: "PtzLine", pageId: "chn_yt", page: 510, title: "IDS_CFGPAGE_CHN_YT",
        fields: [
            { key: "Protocol", label: "IDS_PTZ_PROTOCOL", kind: "select",
              choices: function () {
                  return [{ value: 0, label: "PELCO-D" }, { value: 1, label: "PELCO-P" },
                          { value: 3, label: "COAX1" }, { value: 4, label: "COAX2" }];
              } },
            { key: "Number", label: "IDS_PTZ_ADDRESS", kind: "number", min: 0, max: 255 },
            { key: "Baudrate", label: "IDS_PTZ_BAUDRATE", kind: "select",
              choices: numbers(["1200", "2400", "4800", "9600"]) },
            { key: "DataBit", label: "IDS_PTZ_DATABIT", kind: "select", choices: numbers(["8", "7", "6", "5"]) },
            { key: "StopBit", label: "IDS_PTZ_STOPBIT", kind: "select", choices: numbers(["1", "2"]) },
            { key: "Check", label: "IDS_PTZ_PARITY", kind: "select",
              choices: CfgForm.fixed([[0, "IDS_PTZ_PARITY_NONE"], [1, "IDS_PTZ_PARITY_ODD"],
                                      [2, "IDS_PTZ_PARITY_EVEN"], [3, "IDS_PTZ_PARITY_MARK"],
                                      [4, "IDS_PTZ_PARITY_SPACE"]]) },
            { key: "EnablePtzCruise", label: "IDS_PTZ_CRUISE", kind: "check" }
        ],
        beforeRender: function () { showTours(); }
    });
    if (!form)
        return;

    // ---- the tours of the shown channel, read and saved one channel at a time ----

    var make = CfgForm.make;
    var labelled = CfgForm.labelled;
    var tours = null;     // the channel's "Tour": 8 arrays of 32 points
    var toursOf = -1;     // the channel they belong to
    var shownTour = 0;

    var box = make("div", { id: "PtzLine_tours", "class": "cfg_section" });
    box.appendChild(labelled("div", { "class": "cfg_title" }, "IDS_PTZ_TOURS"));
    var pick = make("table", { "class": "cfg_table" });
    var tourSelect = make("select", { id: "PtzLine_tour" });
    for (var t = 0; t < kTours; ++t)
        tourSelect.appendChild(make("option", { value: String(t) }, String(t + 1)));
    pick.appendChild(CfgForm.fieldRow("IDS_PTZ_TOUR", tourSelect));
    box.appendChild(pick);
    var list = make("table", { id: "PtzLine_points", "class": "cfg_list" });
    box.appendChild(list);
    var empty = labelled("div", { id: "PtzLine_noPoints", "class": "cfg_note" }, "IDS_PTZ_NO_POINTS");
    box.appendChild(empty);
    var actions = make("div", { "class": "cfg_buttons" });
    var add = labelled("button", { id: "PtzLine_addPoint", "class": "cfg_action", type: "button" }, "IDS_PTZ_ADD_POINT");
    var saveTour = labelled("button", { id: "PtzLine_saveTour", "class": "cfg_action", type: "button" },
                            "IDS_PTZ_SAVE_TOUR");
    actions.appendChild(add);
    actions.appendChild(saveTour);
    box.appendChild(actions);
    // Below the line settings' own buttons, so that their save stays next to them whatever the tour's length;
    // shown once a channel is.
    box.style.display = "none";
    form.el("form").appendChild(box);

    function tourTitle() {
        return CfgForm.text("IDS_PTZ_TOURS");
    }

    function popup(id) {
        gVar.paopIcon = "pic_failed";
        ShowPaop(tourTitle(), CfgForm.text(id));
    }

    function shownChannel() {
        return form.data && form.current >= 0 ? form.channelOf(form.current) : -1;
    }

    function point(p) {
        var tour = tours && Array.isArray(tours[shownTour]) ? tours[shownTour] : [];
        if (!tour[p] || typeof tour[p] !== "object")
            tour[p] = { preset: 0, speed: 0, delay: 0, reservel: 0 };
        return tour[p];
    }

    function pointUsed(pt) {
        return !!pt && kPointKeys.some(function (k) { return Number(pt[k]) !== 0; });
    }

    // The points up to the last one that holds anything; the device keeps a tour as 32 fixed places.
    function used() {
        var tour = tours && Array.isArray(tours[shownTour]) ? tours[shownTour] : [];
        for (var p = Math.min(tour.length, kPoints); p > 0; --p) {
            if (pointUsed(tour[p - 1]))
                return p;
        }
        return 0;
    }

    // The list is built again only when its length changes, so the focus stays where the operator is.
    function editor(p, key, input) {
        return function () {
            var before = used();
            var v = Number(input.value);
            if (input.value !== "" && Math.floor(v) === v && v >= 0 && v <= 255)
                point(p)[key] = v;
            if (used() !== before)
                showPoints();
            else
                input.value = String(Number(point(p)[key]) || 0);
        };
    }

    function remover(p) {
        return function () {
            var tour = tours[shownTour];
            tour.splice(p, 1);
            tour.push({ preset: 0, speed: 0, delay: 0, reservel: 0 });
            showPoints();
        };
    }

    function showPoints() {
        list.innerHTML = "";
        var ready = !!tours;
        add.disabled = !ready;
        saveTour.disabled = !ready;
        tourSelect.disabled = !ready;
        tourSelect.value = String(shownTour);
        var n = ready ? used() : 0;
        empty.style.display = ready && n === 0 ? "" : "none";
        if (n === 0)
            return;
        var head = make("tr");
        ["IDS_PTZ_POINT", "IDS_PTZ_PRESET", "IDS_PTZ_SPEED", "IDS_PTZ_DWELL", "IDS_PTZ_DELETE_POINT"].forEach(
            function (id) { head.appendChild(labelled("th", {}, id)); });
        list.appendChild(head);
        for (var p = 0; p < n; ++p) {
            var tr = make("tr", { id: "PtzLine_point_" + p });
            tr.appendChild(make("td", {}, String(p + 1)));
            for (var k = 0; k < kPointKeys.length; ++k) {
                var cell = make("td");
                var input = make("input", { id: "PtzLine_point_" + p + "_" + kPointKeys[k], type: "number",
                                            min: "0", max: "255", "class": "cfg_narrow" });
                input.value = String(Number(point(p)[kPointKeys[k]]) || 0);
                input.onchange = editor(p, kPointKeys[k], input);
                cell.appendChild(input);
                tr.appendChild(cell);
            }
            var del = make("td");
            var button = labelled("button", { id: "PtzLine_point_" + p + "_delete", "class": "cfg_action",
                                              type: "button" }, "IDS_PTZ_DELETE_POINT");
            button.onclick = remover(p);
            del.appendChild(button);
            tr.appendChild(del);
            list.appendChild(tr);
        }
    }

    function readTours(ch) {
        toursOf = ch;
        tours = null;
        showPoints();
        // A quiet read: its good answer leaves the page's mask to this callback.
        RfParamCall(function (answer) {
            MasklayerHide();
            if (!form.alive() || toursOf !== ch || !answer || !Array.isArray(answer.Tour))
                return;
            tours = answer.Tour.slice(0, kTours);
            while (tours.length < kTours)
                tours.push([]);
            showPoints();
        }, kTitleNoTips, 510, ch, "Get");
    }

    // Called on every render of the line settings: a new channel reads its tours.
    function showTours() {
        var ch = shownChannel();
        box.style.display = ch >= 0 ? "" : "none";
        if (ch >= 0 && ch !== toursOf)
            readTours(ch);
        else
            showPoints();
    }

    tourSelect.onchange = function () {
        shownTour = Number(tourSelect.value);
        showPoints();
    };

    add.onclick = function () {
        if (!tours)
            return;
        var n = used();
        if (n >= kPoints) {
            popup("IDS_PTZ_TOUR_FULL");
            return;
        }
        var pt = point(n);
        pt.preset = n + 1;
        pt.speed = 5;
        pt.delay = 10;
        showPoints();
    };

    saveTour.onclick = function () {
        if (!tours || toursOf < 0)
            return;
        RfParamCall(function () {
        }, tourTitle(), 510, toursOf, "Set", { Tour: tours });
    };

    // A refresh reads the shown channel's tours again too.
    var refresh = form.el("refresh");
    var refreshLines = refresh.onclick;
    refresh.onclick = function () {
        toursOf = -1;
        refreshLines();
    };
}());
