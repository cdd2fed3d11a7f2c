// Week schedule of smart recording of the selected channel.
CfgForm.week({ prefix: "RecSmart", pageId: "record_smart", page: 585, title: "IDS_REC_SMART", kinds: ["Smart"] });
