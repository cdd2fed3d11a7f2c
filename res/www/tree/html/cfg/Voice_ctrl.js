// The device's audio: voice control, the input and output levels and the audio coding among those it offers.
CfgForm.single({
    prefix: "Voice", pageId: "Voice_ctrl", page: 581, title: "IDS_CFGPAGE_VOICE_CTRL",
    fields: [
        { key: "VoiceCtrl", label: "IDS_VOICE_ON", kind: "check" },
        { key: "MicInVolume", label: "IDS_VOICE_MIC", kind: "range", min: 0, max: 255 },
        { key: "LineOutVolume", label: "IDS_VOICE_LINEOUT", kind: "range", min: 0, max: 255 },
        { key: "AdecEncoding", label: "IDS_VOICE_CODING", kind: "select",
          choices: CfgForm.bits(function (obj) { return obj.AdecEncodingSupport; }) },
        { key: "AudioSampleRate", label: "IDS_VOICE_RATE", kind: "number", min: 0, max: 255,
          show: function (obj) { return Number(obj.AudioSampleEnable) === 1; } }
    ]
});
