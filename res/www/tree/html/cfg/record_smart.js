// Week schedule of smart recording of the selected channel.
(function (open) {
    if (window.CfgForm)
        return open();
    var engine = document.createElement("script");
    engine.src = "html/cfg/CfgForm.js";
    engine.onload = open;
    document.head.appendChild(engine);
}(function () {
    CfgForm.week({ prefix: "RecSmart", pageId: "record_smart", page: 585, title: "IDS_REC_SMART", kinds: ["Smart"] });
}));
