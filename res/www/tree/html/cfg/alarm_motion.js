// Motion detection of the selected channel (see DetectForm.js).
DetectForm({ prefix: "Motion", pageId: "alarm_motion", page: 516, title: "IDS_CFGPAGE_ALARM_MOTION", overlay: 6 });
