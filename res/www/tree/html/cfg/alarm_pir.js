// PIR detection of the selected channel, its detection line shown over the area (see DetectForm.js).
DetectForm({ prefix: "Pir", pageId: "alarm_pir", page: 723, title: "IDS_CFGPAGE_ALARM_PIR", overlay: 16, line: true });
