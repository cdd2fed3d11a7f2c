// The live picture of a page's video area and the drawing overlay over it.
//
// For the forms:
//   ParamvideoStart(channel, streamType)  shows the channel's picture (always the small stream).
//   DrawOverlay.show(pageType, data, onChange)
//                          draws data of that type over the picture (3 OSD texts, 5 privacy zones, 8 ROI);
//                          onChange(data) follows each finished drag. Same type again: new data only.
//   DrawOverlay.data([pageType])  the drawing's current data (positions in 704x576), or null; without a
//                          type, that of the drawing shown.
//   DrawOverlay.clear()    removes the drawing.
//   SetVideoParam(pageType, data) / GetVideoParam(pageType)  the same as JSON-friendly calls.
// Data for type 3 is the channel's display record (ChnName, ChnNameFlag, ChnNamePos_X/_Y, PreviewTimeFlag,
// TimeMode, DateTimePos_X/_Y); types 5 and 8 take {"max": n, "areas": [{"x", "y", "w", "h"}], "current": i}:
// a drag adds an area while fewer than max exist, or replaces area "current" when that is given.

var kLive = { pollMs: 200, width: 300, height: 250, streamType: 2, host: "127.0.0.1" };
var kOverlayFrameId = "drawFrame";

// sets: how often the picture's address was set (read by the tests).
var gLive = { timer: null, channel: 0, started: false, sets: 0 };
// The overlay frame loads once; what is handed to it before that waits here.
var gOverlay = { frame: null, loaded: false, queued: [], onChange: null, anchor: null };

function livePicture() {
    var content = $id("content");
    return content ? content.querySelector("img.clsCMSPic") : null;
}

function liveAddress(channel) {
    return "http://" + kLive.host + ":" + gVar.port + "/" + gVar.token + "/action?ch=" + channel +
        ",streamType=" + kLive.streamType + ",w=" + kLive.width + ",h=" + kLive.height +
        ",t=" + new Date().getTime() + ",end";
}

function setLiveAddress() {
    var pic = livePicture();
    if (!pic)
        return;
    pic.src = liveAddress(gLive.channel);
    ++gLive.sets;
    // The form may have moved its video area (sections shown or hidden above it).
    placeOverlay();
}

function stopLiveTimer() {
    if (gLive.timer) {
        clearInterval(gLive.timer);
        gLive.timer = null;
    }
}

// The device sends only the small stream to these pages, whatever stream the form is about.
function ParamvideoStart(channel, streamType) {
    var pic = livePicture();
    if (!pic)
        return;
    gLive.channel = Number(channel) || 0;
    gLive.started = true;
    pic.style.display = "block";
    stopLiveTimer();
    setLiveAddress();
    gLive.timer = setInterval(setLiveAddress, kLive.pollMs);
}

// On leaving a page: the controller closes its picture session and the overlay goes.
function hideParamVideo() {
    stopLiveTimer();
    if (gLive.started) {
        gLive.started = false;
        // When it closed, on the clock its picture requests carry: the controller may read this after a
        // request the next form made has arrived.
        plugin.sendNumbered({ msgID: kMsgId.CloseVideo, t: new Date().getTime() });
    }
    DrawOverlay.clear();
    if (gOverlay.frame)
        gOverlay.frame.style.display = "none";
    gOverlay.anchor = null;
}

function overlayWindow() {
    return gOverlay.loaded && gOverlay.frame ? gOverlay.frame.contentWindow : null;
}

function toOverlay(name, args) {
    var win = overlayWindow();
    if (!win) {
        gOverlay.queued.push({ name: name, args: args });
        return undefined;
    }
    return win[name].apply(win, args);
}

function createOverlayFrame() {
    var frame = document.createElement("iframe");
    frame.id = kOverlayFrameId;
    frame.className = "draw_frame";
    frame.setAttribute("frameborder", "0");
    frame.setAttribute("scrolling", "no");
    frame.style.width = kLive.width + "px";
    frame.style.height = kLive.height + "px";
    frame.onload = function () {
        gOverlay.loaded = true;
        var win = frame.contentWindow;
        win.DrawChanged = function (data) {
            if (typeof gOverlay.onChange === "function")
                gOverlay.onChange(data);
        };
        var queued = gOverlay.queued;
        gOverlay.queued = [];
        for (var i = 0; i < queued.length; ++i)
            win[queued[i].name].apply(win, queued[i].args);
    };
    frame.src = "html/draw.html";
    document.body.appendChild(frame);
    gOverlay.frame = frame;
}

// The overlay follows its video area when the content scrolls or the window changes size.
function placeOverlay() {
    if (!gOverlay.frame || !gOverlay.anchor)
        return;
    var box = gOverlay.anchor.getBoundingClientRect();
    gOverlay.frame.style.left = Math.round(box.left + window.pageXOffset) + "px";
    gOverlay.frame.style.top = Math.round(box.top + window.pageYOffset) + "px";
}

// A page with a video area gets the (hidden) picture before it and the overlay frame over it.
function setupVideoArea(content) {
    var area = content.querySelector(".video_position");
    if (!area)
        return;
    if (!content.querySelector("img.clsCMSPic")) {
        var pic = document.createElement("img");
        pic.className = "clsCMSPic";
        pic.width = kLive.width;
        pic.height = kLive.height;
        pic.style.display = "none";
        area.parentNode.insertBefore(pic, area);
    }
    if (!gOverlay.frame)
        createOverlayFrame();
    gOverlay.anchor = area;
    if (!content.kxScrollBound) {
        content.kxScrollBound = true;
        content.addEventListener("scroll", placeOverlay, false);
        window.addEventListener("resize", placeOverlay, false);
    }
}

function SetVideoParam(pageType, data) {
    if (gOverlay.anchor && gOverlay.frame) {
        gOverlay.frame.style.display = "block";
        placeOverlay();
    }
    toOverlay("SetVideoParam", [pageType, data]);
}

function GetVideoParam(pageType) {
    var win = overlayWindow();
    return win ? win.GetVideoParam(pageType) : "";
}

var DrawOverlay = {
    show: function (pageType, data, onChange) {
        gOverlay.onChange = typeof onChange === "function" ? onChange : null;
        SetVideoParam(pageType, data);
    },
    data: function (pageType) {
        var win = overlayWindow();
        if (pageType === undefined && win)
            pageType = win.gDraw.type;
        var text = GetVideoParam(pageType);
        return text ? parseJson(text) : null;
    },
    clear: function () {
        gOverlay.onChange = null;
        gOverlay.queued = [];
        if (overlayWindow())
            toOverlay("SetVideoParam", [65535, "closeVideo_doClear"]);
    }
};

// The time of the picture now shown (numbered message 2).
function onPictureTime(data) {
    if (data && data.timestamp !== undefined && overlayWindow())
        overlayWindow().DrawTimestamp(String(data.timestamp));
}
