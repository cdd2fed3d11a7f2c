// The state every page script shares during one run of the pages.

// The device: its login answer, the device type derived from it and one state record per channel.
var gDevice = {
    loginRsp: null,
    devType: -1,
    devState: [],

    // Bit n of the login record's ControlBitArray (word n div 32, bit n mod 32).
    controlArrayBit: function (n) {
        var words = this.loginRsp && this.loginRsp.ControlBitArray;
        if (!words || Math.floor(n / 32) >= words.length)
            return false;
        return bitSet(words[Math.floor(n / 32)], n % 32);
    },

    loginBit: function (field, n) {
        return !!this.loginRsp && bitSet(this.loginRsp[field], n);
    },

    loginValue: function (field) {
        var v = this.loginRsp ? Number(this.loginRsp[field]) : 0;
        return isNaN(v) ? 0 : v;
    },

    channelNum: function () {
        return this.loginValue("ChannelNum");
    },

    // Set right n of the logged-in user (0 parameter, 4 log search, ...).
    hasSetRight: function (n) {
        return this.loginBit("UserSetRight", n);
    }
};

// The client type, language and skin of the pages.
var lgCls = {
    version: 0,
    logo: 0,
    defaultLg: "ENU",
    langues: "ENU",
    skin: "white",
    mainColor: "rgb(115, 185, 220)"
};

// Global state of the run.
var gVar = {
    ip: "",
    port: 0,
    user: "",
    logintype: 0,
    lg: "ENU",
    childPage: "",
    logined: false,
    sPage: "",
    uiType: 40,
    menu52: false,
    tree: window.location.pathname.indexOf("/www5/") >= 0 ? "www5" : "www4"
};

// The string table of the chosen language.
var lg = {
    texts: {},

    clear: function () {
        this.texts = {};
    },

    set: function (id, text) {
        this.texts[id] = text;
    },

    get: function (id) {
        if (Object.prototype.hasOwnProperty.call(this.texts, id))
            return this.texts[id];
        return "key:" + id + " undefined";
    }
};
