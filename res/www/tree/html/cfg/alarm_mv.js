// Motion detection of the selected channel, under the recorder menu's name (see DetectForm.js).
DetectForm({ prefix: "Motion", pageId: "alarm_mv", page: 516, title: "IDS_CFGPAGE_ALARM_MV", overlay: 6 });
