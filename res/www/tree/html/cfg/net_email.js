// The device's outgoing mail: server, sender account, receivers, encryption and sending interval, and a
// test that has the device send a mail with what the form shows. The stored password is never shown; the
// form sends the mask back unless the operator types a new one, and the client keeps the stored one then.
(function () {
    var kMaxText = 35; // the 36-byte fields keep their terminating zero
    var kRemoteTest = 41;
    var kTestAnswer = 7;
    var kMailTest = 301;
    var kTestTexts = {
        0: "IDS_EMAILTEST_OK", 1: "IDS_EMAILTEST_DNS", 3: "IDS_EMAILTEST_CONNECT",
        4: "IDS_EMAILTEST_CONNECT_TIMEOUT", 8: "IDS_EMAILTEST_BADPORT", 10: "IDS_EMAILTEST_SEND_TIMEOUT",
        11: "IDS_EMAILTEST_RECEIVE", 12: "IDS_EMAILTEST_RECEIVE_TIMEOUT", 13: "IDS_EMAILTEST_AUTH",
        21: "IDS_EMAILTEST_FOPEN"
    };

    function text(key, label) {
        return { key: key, label: label, kind: "input", maxBytes: kMaxText, tooLong: "IDS_TEXT_TOO_LONG" };
    }

    var form = CfgForm.single({
        prefix: "Email", pageId: "net_email", page: 514, title: "IDS_CFGPAGE_NET_EMAIL",
        fields: [
            { key: "EmailSwitch", label: "IDS_EMAIL_ON", kind: "check" },
            text("SMTP", "IDS_EMAIL_SMTP"),
            { key: "Port", label: "IDS_EMAIL_PORT", kind: "number", min: 1, max: 65535 },
            { key: "SSLSwitch", label: "IDS_EMAIL_SSL", kind: "select",
              choices: CfgForm.fixed([[0, "IDS_OFF"], [1, "IDS_EMAIL_SSL_SSL"], [2, "IDS_EMAIL_SSL_TLS"],
                                      [3, "IDS_EMAIL_SSL_AUTO"]]) },
            text("username", "IDS_EMAIL_USER"),
            text("SendEmailPW", "IDS_EMAIL_PASSWORD"),
            text("SendEmail", "IDS_EMAIL_SENDER"),
            text("RecvEmail_0", "IDS_EMAIL_RECEIVER1"),
            text("RecvEmail_1", "IDS_EMAIL_RECEIVER2"),
            text("RecvEmail_2", "IDS_EMAIL_RECEIVER3"),
            { key: "intervaltime", label: "IDS_EMAIL_INTERVAL", kind: "select",
              choices: CfgForm.fixed([[0, "IDS_EMAIL_INTERVAL_1"], [1, "IDS_EMAIL_INTERVAL_3"],
                                      [2, "IDS_EMAIL_INTERVAL_5"], [3, "IDS_EMAIL_INTERVAL_10"]]) }
        ]
    });
    if (!form)
        return;
    document.getElementById("Email_SendEmailPW").type = "password";

    var test = CfgForm.labelled("button", { id: "Email_test", "class": "cfg_action", type: "button" },
                                "IDS_EMAIL_TEST");
    form.el("form").querySelector(".cfg_buttons").appendChild(test);

    function popup(id, good) {
        gVar.paopIcon = good ? "pic_success" : "pic_failed";
        ShowPaop(CfgForm.text("IDS_CFGPAGE_NET_EMAIL"), CfgForm.text(id));
    }

    gToolAnswers[kTestAnswer] = function (subType, data) {
        if (!form.alive() || subType !== kMailTest || !data || typeof data !== "object")
            return;
        var code = Number(data.RetVal);
        var id = kTestTexts.hasOwnProperty(code) ? kTestTexts[code] : "IDS_EMAILTEST_UNKNOWN";
        popup(id, code === 0);
    };

    test.onclick = function () {
        var mail = form.data;
        if (!mail)
            return;
        plugin.request(kRemoteTest, kMailTest, { RemoteTestData: {
            SMTP: mail.SMTP, Port: mail.Port, SSLSwitch: mail.SSLSwitch, SendEmail: mail.SendEmail,
            SendEmailPW: mail.SendEmailPW, username: mail.username, RecvEmail: mail.RecvEmail_0,
            RecvEmail_1: mail.RecvEmail_1, RecvEmail_2: mail.RecvEmail_2, TestType: 0, StopTest: 0
        } });
    };
}());
