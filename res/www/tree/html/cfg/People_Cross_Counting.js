// People or objects counted as they cross the rule lines of the selected channel (see RuleListForm.js).
RuleListForm.counting({ prefix: "CountRule", pageId: "People_Cross_Counting", title: "IDS_CFGPAGE_PEOPLE_CROSS_COUNTING" });
