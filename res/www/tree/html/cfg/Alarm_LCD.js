// What a line crossing of the selected channel sets off.
PerimeterForm.actions({ prefix: "AlarmLcd", pageId: "Alarm_LCD", page: 566, title: "IDS_CFGPAGE_ALARM_LCD" });
