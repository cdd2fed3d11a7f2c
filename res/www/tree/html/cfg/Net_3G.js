// The mobile (3G) dial-up: access point, dial code and the two accounts. The save names this page, so the
// device takes these texts whatever mode it runs; passwords show masked and go back unchanged unless typed.
function net3GText(key, label) {
    return { key: key, label: label, kind: "input", maxBytes: 35, tooLong: "IDS_TEXT_TOO_LONG" };
}

CfgForm.single({
    prefix: "Net3G", pageId: "Net_3G", page: 511, title: "IDS_CFGPAGE_NET_3G",
    fields: [
        net3GText("APN", "IDS_NET_APN"),
        net3GText("DialCode", "IDS_NET_DIAL_CODE"),
        net3GText("WirelessUser", "IDS_NET_DIAL_USER"),
        net3GText("WirelessPwd", "IDS_NET_DIAL_PASSWORD"),
        net3GText("User3G", "IDS_NET_USER"),
        net3GText("Pwd3G", "IDS_NET_PASSWORD")
    ],
    beforeRender: function () {
        document.getElementById("Net3G_WirelessPwd").type = "password";
        document.getElementById("Net3G_Pwd3G").type = "password";
    },
    beforeSave: function (data) {
        data.curPage = 2;
    }
});
