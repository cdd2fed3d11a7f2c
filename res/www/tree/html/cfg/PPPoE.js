// The PPPoE account and the link's state. The save names this page, so the device takes the PPPoE account
// whatever mode it runs; the password shows masked and goes back unchanged unless the operator types one.
function pppoeAddress(obj) {
    var a = obj.PPPoEIPaddr;
    var bytes = [];
    for (var i = 0; i < 4; ++i)
        bytes.push(a && a[i] ? Number(a[i].item) : 0);
    return bytes.join(".");
}

CfgForm.single({
    prefix: "PPPoE", pageId: "PPPoE", page: 511, title: "IDS_CFGPAGE_PPPOE",
    fields: [
        { key: "PPPOEuser", label: "IDS_NET_USER", kind: "input", maxBytes: 35, tooLong: "IDS_TEXT_TOO_LONG" },
        { key: "Password", label: "IDS_NET_PASSWORD", kind: "input", maxBytes: 35, tooLong: "IDS_TEXT_TOO_LONG" },
        { key: "PPPoEState", label: "IDS_NET_LINK_STATE", kind: "text", format: function (obj) {
            return CfgForm.text(Number(obj.PPPoEState) !== 0 ? "IDS_NET_CONNECTED" : "IDS_NET_DISCONNECTED");
        } },
        { key: "PPPoEIPaddr", label: "IDS_NET_LINK_ADDRESS", kind: "text", format: pppoeAddress }
    ],
    beforeRender: function () {
        document.getElementById("PPPoE_Password").type = "password";
    },
    beforeSave: function (data) {
        data.curPage = 1;
    }
});
