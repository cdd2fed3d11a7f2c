// Main-stream encoding of the selected channel.
(function (open) {
    if (window.CfgForm)
        return open();
    var engine = document.createElement("script");
    engine.src = "html/cfg/CfgForm.js";
    engine.onload = open;
    document.head.appendChild(engine);
}(function () {
    CfgForm.fields({ prefix: "MainStream", pageId: "main_stream_set", page: 570, title: "IDS_MAIN_STREAM",
                     fields: CfgForm.streamRows });
}));
