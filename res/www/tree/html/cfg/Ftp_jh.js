// Week FTP upload schedule of the selected channel: one kind at a time, a click toggles a half hour.
CfgForm.week({ prefix: "FtpPlan", pageId: "Ftp_jh", page: 866, title: "IDS_CFGPAGE_FTP_JH",
               kinds: ["Normal", "Motion", "Alarm", "Pir", "Intelligent"] });
