// The device's SNMP agent: its ports and version, the communities, where traps go and the two SNMPv3 users.
// Communities and passwords show as a mask; left as they are, the device keeps them.
var kSnmpAuth = CfgForm.fixed([[0, "IDS_SNMP_MD5"], [1, "IDS_SNMP_SHA"]]);

function snmpUser(user, label) {
    return [
        { key: user + ".Username", label: label, kind: "input", maxBytes: 15, tooLong: "IDS_TEXT_TOO_LONG" },
        { key: user + ".Authentication", label: "IDS_SNMP_AUTH", kind: "select", choices: kSnmpAuth },
        { key: user + ".AuthenticationPassword", label: "IDS_SNMP_AUTH_PASSWORD", kind: "password", maxBytes: 15,
          tooLong: "IDS_TEXT_TOO_LONG" },
        { key: user + ".EncryptedType", label: "IDS_SNMP_PRIVACY", kind: "number", min: 0, max: 127 },
        { key: user + ".EncryptedPassword", label: "IDS_SNMP_PRIVACY_PASSWORD", kind: "password", maxBytes: 15,
          tooLong: "IDS_TEXT_TOO_LONG" }
    ];
}

function snmpMac(obj) {
    var mac = Array.isArray(obj.Mac) ? obj.Mac : [];
    var parts = [];
    for (var i = 0; i < mac.length; ++i)
        parts.push(("0" + (Number(mac[i]) & 0xFF).toString(16)).slice(-2));
    return parts.join(":");
}

CfgForm.single({
    prefix: "Snmp", pageId: "SNMP_Set", page: 825, title: "IDS_CFGPAGE_SNMP_SET",
    fields: [
        { key: "SnmpEnable", label: "IDS_SNMP_ON", kind: "check" },
        { key: "SnmpVersions", label: "IDS_SNMP_VERSION", kind: "number", min: 0, max: 255 },
        { key: "SnmpPort", label: "IDS_SNMP_PORT", kind: "number", min: 1, max: 65535 },
        { key: "Trapport", label: "IDS_SNMP_TRAP_PORT", kind: "number", min: 1, max: 65535 },
        { key: "TrapIPAddr", label: "IDS_SNMP_TRAP_ADDRESS", kind: "input", maxBytes: 31,
          tooLong: "IDS_TEXT_TOO_LONG" },
        { key: "readcommunity", label: "IDS_SNMP_READ_COMMUNITY", kind: "password", maxBytes: 15,
          tooLong: "IDS_TEXT_TOO_LONG" },
        { key: "writecommunity", label: "IDS_SNMP_WRITE_COMMUNITY", kind: "password", maxBytes: 15,
          tooLong: "IDS_TEXT_TOO_LONG" },
        { key: "IpcIp", label: "IDS_SYS_IPADDR", kind: "text" },
        { key: "Mac", label: "IDS_SYS_MACADDR", kind: "text", format: snmpMac }
    ].concat(snmpUser("UserR", "IDS_SNMP_READ_USER"), snmpUser("UserRW", "IDS_SNMP_WRITE_USER"))
});
