// Objects left behind or taken away inside the rule rectangles of the selected channel (see RuleListForm.js).
RuleListForm.objects({ prefix: "ObjectRule", pageId: "GoodsLost_Legacy", title: "IDS_CFGPAGE_GOODSLOST_LEGACY" });
