// What a counted crossing sets off on the selected channel (see RuleListForm.js).
RuleListForm.linkage({ prefix: "CountAlarm", pageId: "Alarm_CC", page: 707, title: "IDS_CFGPAGE_ALARM_CC" });
