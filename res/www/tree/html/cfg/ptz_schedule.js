// The half hours of the week in which each of the selected channel's eight PTZ tasks runs, when the camera
// goes back to its position and whether it cruises on the schedule.
(function () {
    var kTasks = ["PTZ0", "PTZ1", "PTZ2", "PTZ3", "PTZ4", "PTZ5", "PTZ6", "PTZ7"];
    var kTaskTexts = { PTZ0: "IDS_PTZ_TASK_1", PTZ1: "IDS_PTZ_TASK_2", PTZ2: "IDS_PTZ_TASK_3",
        PTZ3: "IDS_PTZ_TASK_4", PTZ4: "IDS_PTZ_TASK_5", PTZ5: "IDS_PTZ_TASK_6", PTZ6: "IDS_PTZ_TASK_7",
        PTZ7: "IDS_PTZ_TASK_8" };
    var kMaxRecover = 3600;

    var form = CfgForm.week({ prefix: "PtzPlan", pageId: "ptz_schedule", page: 868,
                              title: "IDS_CFGPAGE_PTZ_SCHEDULE", kinds: kTasks, kindTexts: kTaskTexts,
                              kindLabel: "IDS_PTZ_TASK", dayKeys: { lo: "PTZLo", hi: "PTZHi" },
                              afterRender: function (obj) { showSettings(obj); } });
    if (!form)
        return;

    var make = CfgForm.make;
    var table = make("table", { id: "PtzPlan_settings", "class": "cfg_table" });
    var recover = make("input", { id: "PtzPlan_Recovertime", type: "number", min: "0", max: String(kMaxRecover),
                                  "class": "cfg_narrow" });
    var cruise = make("input", { id: "PtzPlan_CruiseSwhich", type: "checkbox" });
    table.appendChild(CfgForm.fieldRow("IDS_PTZ_RECOVER_TIME", recover));
    table.appendChild(CfgForm.fieldRow("IDS_PTZ_SCHEDULE_CRUISE", cruise));
    form.el("body").appendChild(table);

    function showSettings(obj) {
        recover.value = typeof obj.Recovertime === "number" ? String(obj.Recovertime) : "";
        cruise.checked = Number(obj.CruiseSwhich) !== 0;
    }

    // A time the device could not take is not kept: the field shows the held one again.
    recover.onchange = function () {
        var obj = form.object();
        if (!obj)
            return;
        var v = Number(recover.value);
        if (recover.value !== "" && Math.floor(v) === v && v >= 0 && v <= kMaxRecover)
            obj.Recovertime = v;
        showSettings(obj);
    };
    cruise.onchange = function () {
        var obj = form.object();
        if (obj)
            obj.CruiseSwhich = cruise.checked ? 1 : 0;
    };
}());
