// Focus of a motorised lens, per channel. A save sends the shown channel alone: the live view changes
// focus channel by channel too, and another channel's settings must not go back as this form read them.
CfgForm.fields({
    prefix: "AfCtrl", pageId: "Af_controls", page: 714, title: "IDS_CFGPAGE_AF_CONTROLS", saveOne: true,
    fields: [
        { key: "AFMode", label: "IDS_AF_MODE", kind: "select",
          choices: CfgForm.fixed([[0, "IDS_OFF"], [1, "IDS_IMG_MANUAL"], [2, "IDS_IMG_AUTO"],
                                  [3, "IDS_AF_SEMI_AUTO"]]) },
        { key: "PowerMode", label: "IDS_AF_POWER_ON", kind: "select",
          choices: CfgForm.fixed([[0, "IDS_OFF"], [1, "IDS_AF_KEEP_POSITION"], [2, "IDS_AF_WIDE"]]) },
        { key: "TDNAFSwitch", label: "IDS_AF_DAY_NIGHT", kind: "check" }
    ]
});
