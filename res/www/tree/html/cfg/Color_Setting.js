// The colours of a channel's picture, by day (the first set) and by night (the set ending in 2), and the
// sunrise and sunset that divide the day between them. The picture beside the sliders shows the channel.
function colourSlider(key, textId) {
    return { key: key, label: textId, kind: "range", min: 0, max: 255 };
}
function sunTime(key, textId) {
    return { key: key, label: textId, separators: [":"],
             parts: [{ key: key + ".Hour", kind: "number", min: 0, max: 23, narrow: true },
                     { key: key + ".Minute", kind: "number", min: 0, max: 59, narrow: true }] };
}
CfgForm.fields({
    prefix: "Color", pageId: "Color_Setting", page: 508, title: "IDS_CFGPAGE_COLOR_SETTING", live: true,
    fields: [
        colourSlider("Brightness", "IDS_COLOR_BRIGHTNESS"),
        colourSlider("contrast", "IDS_COLOR_CONTRAST"),
        colourSlider("saturation", "IDS_COLOR_SATURATION"),
        colourSlider("Chroma", "IDS_COLOR_HUE"),
        colourSlider("Sharpness", "IDS_COLOR_SHARPNESS"),
        colourSlider("Gamma", "IDS_COLOR_GAMMA"),
        colourSlider("Brightness2", "IDS_COLOR_BRIGHTNESS2"),
        colourSlider("contrast2", "IDS_COLOR_CONTRAST2"),
        colourSlider("saturation2", "IDS_COLOR_SATURATION2"),
        colourSlider("Chroma2", "IDS_COLOR_HUE2"),
        colourSlider("Sharpness2", "IDS_COLOR_SHARPNESS2"),
        sunTime("SunRiseTime", "IDS_COLOR_SUNRISE"),
        sunTime("SunSetTime", "IDS_COLOR_SUNSET")
    ]
});
