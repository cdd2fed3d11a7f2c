// Week schedules of the analytics functions of the selected channel: general analytics, face and human
// detection, one at a time; a click toggles a half hour. They live in the record schedule block, whose
// record kinds the record schedule page keeps. Devices of class 4 have no face or human detection
// schedule: the device answers them empty and a save leaves them, so the form does not offer them.
var kNoDetectionSchedules = 4;
CfgForm.week({ prefix: "IntelPlan", pageId: "Intelligent_jh", page: 522, title: "IDS_INTEL_PLAN",
               kinds: gDevice.devType === kNoDetectionSchedules ? ["Intelligent"] : ["Intelligent", "AI_FD", "AI_PD"],
               lowSuffix: "Low", kindLabel: "IDS_INTEL_FUNCTION",
               kindTexts: { Intelligent: "IDS_RECKIND_Intelligent", AI_FD: "IDS_INTELKIND_FD",
                            AI_PD: "IDS_INTELKIND_PD" } });
