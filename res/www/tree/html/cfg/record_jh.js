// Week record schedule of the selected channel: one kind at a time, a click toggles a half hour.
(function (open) {
    if (window.CfgForm)
        return open();
    var engine = document.createElement("script");
    engine.src = "html/cfg/CfgForm.js";
    engine.onload = open;
    document.head.appendChild(engine);
}(function () {
    CfgForm.week({ prefix: "RecPlan", pageId: "record_jh", page: 520, title: "IDS_REC_PLAN",
                   kinds: ["Normal", "Motion", "Alarm", "Pir", "Intelligent"] });
}));
