// Sub-stream encoding of the selected channel.
CfgForm.fields({ prefix: "SubStream", pageId: "sub_stream_set", page: 571, title: "IDS_SUB_STREAM",
                 fields: CfgForm.streamRows });
