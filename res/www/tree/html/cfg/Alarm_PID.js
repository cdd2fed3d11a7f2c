// What a zone intrusion of the selected channel sets off.
PerimeterForm.actions({ prefix: "AlarmPid", pageId: "Alarm_PID", page: 703, title: "IDS_CFGPAGE_ALARM_PID" });
