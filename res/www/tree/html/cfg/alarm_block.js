// Video tamper detection of the device (a lens covered or blocked) and what it sets off.
(function () {
    "use strict";

    CfgForm.single({
        prefix: "Tamper", pageId: "alarm_block", page: 582, title: "IDS_CFGPAGE_ALARM_BLOCK",
        fields: [
            { key: "EnableBlock", label: "IDS_BLOCK_ON", kind: "check" },
            { key: "EnableRecord", label: "IDS_BLOCK_RECORD", kind: "check" },
            { key: "RecordDelayTime", label: "IDS_BLOCK_RECORD_DELAY", kind: "select",
              choices: CfgForm.fixed([[0, "IDS_BLOCK_30S"], [1, "IDS_BLOCK_1MIN"], [2, "IDS_BLOCK_2MIN"],
                                      [3, "IDS_BLOCK_5MIN"]]) },
            { key: "EnableIOout", label: "IDS_BLOCK_ALARM_OUT", kind: "check" },
            { key: "EnableEmail", label: "IDS_BLOCK_EMAIL", kind: "check" }
        ]
    });
}());
