// Mobile-stream encoding of the selected channel; devices with area streams answer the area form
// (picture area and switch), whose rows then show.
CfgForm.fields({ prefix: "MobileStream", pageId: "mobile_stream_set", page: 572, title: "IDS_MOBILE_STREAM",
                 fields: CfgForm.streamRows });
