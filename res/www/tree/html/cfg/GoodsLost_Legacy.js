// Objects left behind or taken away inside the rule rectangles of the selected channel (see RuleForm.js).
RuleForm.objects({ prefix: "ObjectRule", pageId: "GoodsLost_Legacy", title: "IDS_CFGPAGE_GOODSLOST_LEGACY" });
