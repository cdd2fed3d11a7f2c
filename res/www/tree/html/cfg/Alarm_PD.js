// What a detected person or vehicle sets off on the selected channel (see RuleForm.js).
RuleForm.alarm({ prefix: "AlarmPd", pageId: "Alarm_PD", page: 705, title: "IDS_CFGPAGE_ALARM_PD" });
