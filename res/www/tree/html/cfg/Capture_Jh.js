// Week capture schedule of the selected channel: one trigger at a time, a click toggles a half hour.
CfgForm.week({ prefix: "CaptureJh", pageId: "Capture_Jh", page: 599, title: "IDS_CFGPAGE_CAPTURE_JH",
               kinds: ["Normal", "Motion", "Alarm", "Intelligent", "Pir"], kindLabel: "IDS_CAP_TRIGGER",
               kindTexts: { Normal: "IDS_CAP_TIMED", Motion: "IDS_RECKIND_Motion", Alarm: "IDS_RECKIND_Alarm",
                            Intelligent: "IDS_RECKIND_Intelligent", Pir: "IDS_RECKIND_Pir" } });
