// Dynamic DNS: the service among those the device offers, the host name registered and the account. The
// password shows masked and goes back unchanged unless the operator types one.
function ddnsText(key, label, maxBytes) {
    return { key: key, label: label, kind: "input", maxBytes: maxBytes, tooLong: "IDS_TEXT_TOO_LONG" };
}

CfgForm.single({
    prefix: "NetDdns", pageId: "net_ddns", page: 512, title: "IDS_CFGPAGE_NET_DDNS",
    fields: [
        { key: "UseDDNS", label: "IDS_DDNS_ON", kind: "check" },
        { key: "ServerAddr", label: "IDS_DDNS_SERVICE", kind: "select",
          choices: CfgForm.bits(function (obj) {
              return obj.DDNSUseFlag;
          }, function (n) {
              return CfgForm.text("IDS_DDNS_SERVICE") + " " + (n + 1);
          }) },
        ddnsText("HostName", "IDS_DDNS_HOST", 35),
        ddnsText("UserName", "IDS_NET_USER", 35),
        ddnsText("UserPW", "IDS_NET_PASSWORD", 35),
        ddnsText("DDNSID", "IDS_DDNS_ID", 11),
        ddnsText("UserUrl", "IDS_DDNS_URL", 127),
        { key: "c112UseLoginFlag", label: "IDS_DDNS_DEVICE_ACCOUNT", kind: "check" }
    ],
    beforeRender: function () {
        document.getElementById("NetDdns_UserPW").type = "password";
    }
});
