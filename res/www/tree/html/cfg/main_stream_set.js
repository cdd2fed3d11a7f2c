// Main-stream encoding of the selected channel.
CfgForm.fields({ prefix: "MainStream", pageId: "main_stream_set", page: 570, title: "IDS_MAIN_STREAM",
                 fields: CfgForm.streamRows });
