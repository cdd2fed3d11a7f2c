// What an object left or taken sets off on the selected channel (see RuleListForm.js).
RuleListForm.linkage({ prefix: "ObjectAlarm", pageId: "Alarm_SOD", page: 568, title: "IDS_CFGPAGE_ALARM_SOD" });
