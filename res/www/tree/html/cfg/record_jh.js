// Week record schedule of the selected channel: one kind at a time, a click toggles a half hour.
CfgForm.week({ prefix: "RecPlan", pageId: "record_jh", page: 520, title: "IDS_REC_PLAN",
               kinds: ["Normal", "Motion", "Alarm", "Pir", "Intelligent"] });
