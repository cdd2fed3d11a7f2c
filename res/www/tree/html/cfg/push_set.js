// Which alarms the device pushes to phones. The device keeps nothing beside what a save sends, so the
// channel masks the form does not show go back as they came.
CfgForm.single({
    prefix: "Push", pageId: "push_set", page: 728, title: "IDS_CFGPAGE_PUSH_SET",
    fields: [
        { key: "hddPush", label: "IDS_PUSH_DISK", kind: "check" },
        { key: "intellect", label: "IDS_PUSH_ANALYTICS", kind: "check" }
    ]
});
