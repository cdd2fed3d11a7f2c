// Line crossing of the selected channel: its switches and each rule's line dragged on the picture with the
// direction that counts.
PerimeterForm.settings({ prefix: "PerimeterLine", pageId: "Perimeter_Line", page: 566, title: "IDS_CFGPAGE_PERIMETER_LINE",
                         kind: "line" });
