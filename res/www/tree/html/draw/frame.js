// The drawing overlay over the live picture. The canvas is 300x250 but every script keeps its figures in
// the 704x576 frame the device uses, so the data handed in and out never depends on the canvas size.
//
// Inside this frame:
//   SetVideoParam(pageType, data)  same type: new data for the loaded script; another type: clear, load its
//                                  script, then pass the data; 65535 with "closeVideo_doClear": clear.
//   GetVideoParam(pageType)        the current data as JSON text ("" when that type is not shown).
//   DrawTimestamp(text)            the time of the picture now shown.
//   DrawChanged                    set by the parent: called with the data after each finished drag.
// A drawing script registers DrawScripts[type] = function (api) { return { setData, data, onTimestamp } }.

var kRefWidth = 704;
var kRefHeight = 576;
var kClearType = 65535;
var kClearWord = "closeVideo_doClear";
var kDrawScriptFiles = { 3: "osd.js", 5: "zones.js", 6: "motion.js", 8: "roi.js", 9: "line.js", 10: "polygon.js",
                         11: "objects.js", 12: "person.js", 13: "face.js", 14: "counting.js", 16: "pir.js",
                         20: "flood.js" };

var DrawScripts = {};
var DrawChanged = null;
var gDraw = { type: -1, script: null, element: null, pending: null, load: 0, timestamp: "", stopDrag: null };

function drawCanvas() {
    return document.getElementById("drawCanvas");
}

function clamp(v, lo, hi) {
    return Math.max(lo, Math.min(hi, v));
}

// A list drawing's data as handed out: a copy, without "current" when none is chosen.
function listDataOut(data) {
    if (!data)
        return null;
    var out = JSON.parse(JSON.stringify(data));
    if (out.current < 0)
        delete out.current;
    return out;
}

// What every drawing script is given.
function makeDrawApi() {
    var canvas = drawCanvas();
    var api = {
        canvas: canvas,
        ctx: canvas.getContext("2d"),
        refWidth: kRefWidth,
        refHeight: kRefHeight,
        clamp: clamp,
        // A mouse event's point in the reference frame.
        refPoint: function (ev) {
            var box = canvas.getBoundingClientRect();
            return {
                x: clamp(Math.round((ev.clientX - box.left) * kRefWidth / canvas.width), 0, kRefWidth),
                y: clamp(Math.round((ev.clientY - box.top) * kRefHeight / canvas.height), 0, kRefHeight)
            };
        },
        sx: function (x) { return x * canvas.width / kRefWidth; },
        sy: function (y) { return y * canvas.height / kRefHeight; },
        clear: function () { api.ctx.clearRect(0, 0, canvas.width, canvas.height); },
        // Press-drag-release. Move and release are also taken from the page around the frame, so a drag
        // released beside the picture still ends; a move without the button ends one released elsewhere.
        onDrag: function (press, move, release) {
            canvas.onmousedown = function (ev) {
                if (ev.button !== 0 || press(api.refPoint(ev)) === false)
                    return;
                ev.preventDefault();
                followDrag(api, move, release);
            };
        },
        // A drag that stretches a figure from the press to the pointer, the figure being drawn while it
        // lasts. canStart() says whether a press begins one; done(from, to) takes the figure on release;
        // redraw() follows every change. The handle's span is {from, to} during the drag, else null, and
        // handle.script(take, out) is what the frame talks to: data in goes to take (an object or null) and
        // drops the figure under way.
        stretch: function (canStart, redraw, done) {
            var handle = {
                span: null,
                script: function (take, out) {
                    return {
                        setData: function (d) {
                            take(d && typeof d === "object" ? d : null);
                            handle.span = null;
                            redraw();
                        },
                        data: out
                    };
                }
            };
            api.onDrag(function (p) {
                if (!canStart())
                    return false;
                handle.span = { from: p, to: p };
            }, function (p) {
                if (!handle.span)
                    return;
                handle.span.to = p;
                redraw();
            }, function (p) {
                if (!handle.span)
                    return;
                var from = handle.span.from;
                handle.span = null;
                done(from, p);
                redraw();
            });
            return handle;
        }
    };
    return api;
}

// The page holding this frame, when it is one of ours.
function outerDocument() {
    try {
        return window.frameElement ? window.parent.document : null;
    } catch (e) {
        return null;
    }
}

function followDrag(api, move, release) {
    var outer = outerDocument();
    function inner(ev) {
        return api.refPoint(ev);
    }
    function fromOuter(ev) {
        var frame = window.frameElement.getBoundingClientRect();
        return api.refPoint({ clientX: ev.clientX - frame.left, clientY: ev.clientY - frame.top });
    }
    function stop() {
        document.onmousemove = null;
        document.onmouseup = null;
        gDraw.stopDrag = null;
        if (outer) {
            outer.removeEventListener("mousemove", outerMove, true);
            outer.removeEventListener("mouseup", outerUp, true);
        }
    }
    function finish(p) {
        stop();
        release(p);
        if (typeof DrawChanged === "function")
            DrawChanged(gDraw.script ? gDraw.script.data() : null);
    }
    function moved(ev, p) {
        if (ev.which === 0)
            finish(p);
        else
            move(p);
    }
    function outerMove(ev) { moved(ev, fromOuter(ev)); }
    function outerUp(ev) { finish(fromOuter(ev)); }
    document.onmousemove = function (ev) { moved(ev, inner(ev)); };
    document.onmouseup = function (ev) { finish(inner(ev)); };
    gDraw.stopDrag = stop;
    if (outer) {
        outer.addEventListener("mousemove", outerMove, true);
        outer.addEventListener("mouseup", outerUp, true);
    }
}

function clearDrawing() {
    if (gDraw.stopDrag)
        gDraw.stopDrag();
    var canvas = drawCanvas();
    canvas.onmousedown = null;
    canvas.getContext("2d").clearRect(0, 0, canvas.width, canvas.height);
    canvas.style.opacity = "";
    if (gDraw.element && gDraw.element.parentNode)
        gDraw.element.parentNode.removeChild(gDraw.element);
    gDraw.element = null;
    gDraw.script = null;
    gDraw.pending = null;
    gDraw.type = -1;
    ++gDraw.load;
}

function startScript(type) {
    var factory = DrawScripts[type];
    if (typeof factory !== "function")
        return;
    gDraw.script = factory(makeDrawApi());
    if (gDraw.timestamp && gDraw.script.onTimestamp)
        gDraw.script.onTimestamp(gDraw.timestamp);
    gDraw.script.setData(gDraw.pending);
    gDraw.pending = null;
}

function isClearMessage(type, data) {
    if (type !== kClearType)
        return false;
    return data === kClearWord || (data !== null && typeof data === "object" && !!data[kClearWord]);
}

function SetVideoParam(pageType, data) {
    var type = Number(pageType);
    // Data from the page's window is copied into this one: its arrays fail this window's instanceof tests.
    if (data !== kClearWord) {
        try {
            data = JSON.parse(typeof data === "string" ? data : JSON.stringify(data === undefined ? null : data));
        } catch (e) {
            return;
        }
    }
    // 65535 is never a drawing type: without the clear word it changes nothing.
    if (type === kClearType) {
        if (isClearMessage(type, data))
            clearDrawing();
        return;
    }
    if (type === gDraw.type) {
        if (gDraw.script)
            gDraw.script.setData(data);
        else
            gDraw.pending = data;
        return;
    }
    clearDrawing();
    gDraw.type = type;
    gDraw.pending = data;
    var file = kDrawScriptFiles[type];
    if (!file)
        return;
    var load = gDraw.load;
    var el = document.createElement("script");
    el.type = "text/javascript";
    el.onload = function () {
        if (load === gDraw.load)
            startScript(type);
    };
    el.src = "draw/" + file;
    gDraw.element = el;
    document.getElementsByTagName("head")[0].appendChild(el);
}

function GetVideoParam(pageType) {
    if (Number(pageType) !== gDraw.type)
        return "";
    var data = gDraw.script ? gDraw.script.data() : gDraw.pending;
    return JSON.stringify(data === undefined ? null : data);
}

// True once the script of the shown type runs (the parent waits for it).
function DrawReady() {
    return gDraw.script !== null;
}

function DrawTimestamp(text) {
    gDraw.timestamp = String(text);
    if (gDraw.script && gDraw.script.onTimestamp)
        gDraw.script.onTimestamp(gDraw.timestamp);
}
