// Pedestrian and vehicle detection of the selected channel, its rules drawn over the picture (see RuleForm.js).
RuleForm({ prefix: "Human", pageId: "Human_Detection", page: 705, title: "IDS_CFGPAGE_HUMAN_DETECTION",
           overlay: 12, face: false });
