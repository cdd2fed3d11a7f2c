// Sub-stream encoding of the selected channel.
(function (open) {
    if (window.CfgForm)
        return open();
    var engine = document.createElement("script");
    engine.src = "html/cfg/CfgForm.js";
    engine.onload = open;
    document.head.appendChild(engine);
}(function () {
    CfgForm.fields({ prefix: "SubStream", pageId: "sub_stream_set", page: 571, title: "IDS_SUB_STREAM",
                     fields: CfgForm.streamRows });
}));
