// The wireless link: its account, encryption and the address it holds. The save names this page, so the
// device takes the account whatever mode it runs; the password shows masked and goes back unchanged unless
// the operator types one.
function wirelessAddress(obj) {
    var a = obj.WifiIPAdrr;
    var bytes = [];
    for (var i = 0; i < 4; ++i)
        bytes.push(a && a[i] ? Number(a[i].item) : 0);
    return bytes.join(".");
}

CfgForm.single({
    prefix: "NetWireless", pageId: "Net_wireless", page: 511, title: "IDS_CFGPAGE_NET_WIRELESS",
    fields: [
        { key: "WirelessUser", label: "IDS_NET_USER", kind: "input", maxBytes: 35, tooLong: "IDS_TEXT_TOO_LONG" },
        { key: "WirelessPwd", label: "IDS_NET_PASSWORD", kind: "input", maxBytes: 35, tooLong: "IDS_TEXT_TOO_LONG" },
        { key: "EncodeFlag", label: "IDS_NET_ENCRYPTION", kind: "check" },
        { key: "WifiStation", label: "IDS_NET_LINK_STATE", kind: "text", format: function (obj) {
            return CfgForm.text(Number(obj.WifiStation) !== 0 ? "IDS_NET_CONNECTED" : "IDS_NET_DISCONNECTED");
        } },
        { key: "WifiIPAdrr", label: "IDS_NET_LINK_ADDRESS", kind: "text", format: wirelessAddress }
    ],
    beforeRender: function () {
        document.getElementById("NetWireless_WirelessPwd").type = "password";
    },
    beforeSave: function (data) {
        data.curPage = 3;
    }
});
