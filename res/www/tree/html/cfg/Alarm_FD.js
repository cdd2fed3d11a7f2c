// What a detected face sets off on the selected channel (see RuleForm.js).
RuleForm.alarm({ prefix: "AlarmFd", pageId: "Alarm_FD", page: 706, title: "IDS_CFGPAGE_ALARM_FD" });
