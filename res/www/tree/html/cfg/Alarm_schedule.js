// When the selected channel's alarm outputs may switch, per kind of alarm. The device keeps eight kinds
// under one pair of mask names; the form shows the two it names (alarm input and motion), the other six go
// back as the device gave them.
CfgForm.week({ prefix: "AlarmPlan", pageId: "Alarm_schedule", page: 716, title: "IDS_CFGPAGE_ALARM_SCHEDULE",
               kinds: ["Alarm1", "Alarm2"], kindLabel: "IDS_ALARMPLAN_KIND",
               kindTexts: { Alarm1: "IDS_RECKIND_Alarm", Alarm2: "IDS_RECKIND_Motion" },
               maskNames: { Alarm1: "Alarm", Alarm2: "Alarm" } });
