// The analogue channels: their names as the device reports them, and whether each is in use.
function analogName(obj) {
    return Number(obj.NewNameFlag) === 1 ? obj.ExtendChnNameMask : obj.ChnName;
}
CfgForm.fields({
    prefix: "AnalogCh", pageId: "Analog_ch", page: 597, title: "IDS_CFGPAGE_ANALOG_CH",
    fields: [
        { key: "ChnName", label: "IDS_OSD_NAME", kind: "text", format: analogName },
        { key: "Status", label: "IDS_ANALOG_ENABLE", kind: "select",
          choices: CfgForm.fixed([[0, "IDS_OFF"], [1, "IDS_ON"]]) }
    ]
});
