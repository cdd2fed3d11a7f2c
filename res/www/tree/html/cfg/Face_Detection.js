// Face detection of the selected channel, its rules drawn over the picture (see RuleForm.js).
RuleForm({ prefix: "Face", pageId: "Face_Detection", page: 706, title: "IDS_CFGPAGE_FACE_DETECTION", overlay: 13,
           face: true });
