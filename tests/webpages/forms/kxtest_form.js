function KxTestForm_fill(answer) {
    document.getElementById("kxtest_name").value = answer.Name;
    document.getElementById("kxtest_enable").checked = !!answer.Enable;
}

function KxTestForm_save() {
    RfParamCall(function () {}, "IDS_CFGPAGE_MAIN_STREAM_SET", 570, 2000, "Set",
                { Name: document.getElementById("kxtest_name").value });
}

document.getElementById("kxtest_save").onclick = KxTestForm_save;
RfParamCall(KxTestForm_fill, "IDS_CFGPAGE_MAIN_STREAM_SET", 570, 1000, "Get");
