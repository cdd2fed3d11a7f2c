// Parameter requests as the pages send them, and what each answer shows.
#include <QJsonDocument>

#include <gtest/gtest.h>

#include "PageHarness.h"

using kxtest::PageHarness;
using kxtest::StartSpec;

namespace {

// Drives the pages' parameter calls in a started page tree and checks what each answer does to the
// pop-up, the mask, the save button and the callback. A test sets the open page in gVar.childPage,
// sends a request through request() and feeds the client's reply through answer(). The probes
// below then read the page's state, and pages.bridge.params holds what reached the client.
// request() must come first, because it clears what the previous case left and sets the title and
// callback that the answer uses. Two tests call the page functions directly, to check the exact
// message sent or that none is.
class ParamAnswers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An NVR with four channels; the page list names no real page, so no form of the menu
        // sends requests of its own and disturbs the counts.
        StartSpec spec;
        spec.login = kxtest::loginRecord(3, 4);
        spec.channels = kxtest::channelRecords(4, 2, 0xFFFFFFFF);
        spec.pageFiles = QStringList{"none"};
        ASSERT_TRUE(pages.start(spec));
        // A save button in the content area, as every form has.
        pages.js("$id('content').innerHTML = '<input type=\"button\" id=\"save\" class=\"cfg_save\">';"
                 "window.kxGot = []; window.kxCallback = function (v) { kxGot.push(v === undefined ? null : v); };");
    }

    // Sends a request the way a form does, then the client's answer.
    void request(bool json, bool save, const QString &title)
    {
        // Pop-up, callback list and mask are reset here, so whatever a table row finds afterwards
        // comes from its own request and answer. The title goes into the script unescaped and must
        // not hold a single quote.
        pages.clearPopup();
        pages.js("kxGot = []; MasklayerHide();");
        const QString type = save ? "Set" : "Get";
        if (json)
            pages.js(QString("JsonParamCall(kxCallback, '%1', 'FtpInfo', '%2', {}, false)").arg(title, type));
        else
            pages.js(QString("RfParamCall(kxCallback, '%1', 570, %2, '%3', {})").arg(title).arg(save ? 2000 : 1000).arg(type));
    }

    // A save's result travels as {"result": value}, a read's data as it is, so one paramData
    // column serves both kinds of row. Page repeats the message number of the request: 429 for
    // JSON calls, 570 for the structure used here.
    void answer(bool json, bool save, const QJsonValue &paramData)
    {
        const QJsonValue data = save ? QJsonValue(QJsonObject{{"result", paramData}}) : paramData;
        pages.sendTyped(5, save ? 1 : 0, QJsonObject{{"ParamData", data}, {"Page", json ? 429 : 570}});
    }

    // Calls since the last request(), which empties the list. A call without a value is stored as
    // null, so it still counts.
    int callbacks() { return pages.js("kxGot.length").toInt(); }
    bool saveEnabled() { return !pages.jsTrue("$id('save').disabled"); }
    bool maskShown() { return pages.jsText("$id('MaskLayer').style.display") == "block"; }

    PageHarness pages;
};

// One case of the answer tables. page and title are inputs as much as paramData is: the same
// answer can show another text, or none, on another page or under another title.
struct Row {
    const char *why;
    bool save;
    // The read's data, or for a save the bare result that answer() wraps. Its JSON type matters:
    // 1, "1" and true are three different answers.
    QJsonValue paramData;
    const char *page;
    const char *title;
    const char *textId; // "" shows nothing
    int callbacks;
};

// Serves both kinds of read. A structure callback gets the whole object, a JSON callback only what
// is under "data".
const QJsonObject kReadObject{{"data", QJsonObject{{"Enable", 1}}}, {"Name", "x"}};

} // namespace

TEST_F(ParamAnswers, StructureAnswerTable)
{
    // Pairs of rows pin down results that depend on the page: "suc" counts on Dev_log only, 6 on
    // syswh_cd and 21 on syspm_user, and elsewhere they show nothing. Only the low 16 bits of a
    // save result select the text: 0x30001 has 1 in its low half, so it reads as saved although
    // bits above are set.
    const Row rows[] = {
        {"read failed", false, "err", "main_stream_set", "T", "IDS_REFRESH_FAILED", 0},
        {"read empty", false, "", "main_stream_set", "T", "IDS_REFRESH_FAILED", 0},
        {"log read failed", false, "err", "Dev_log", "T", "IDS_SEARCH_FAILED", 0},
        {"export read failed", false, "err", "syswh_cd", "T", "IDS_EXPORT_FAILED", 0},
        {"live tuning read failed", false, "err", "Color_Setting", "ColorSet", "", 0},
        {"read refused", false, "no_right", "main_stream_set", "T", "IDS_PLAYBACK_RIGHT1", 0},
        {"read object", false, kReadObject, "main_stream_set", "T", "IDS_REFRESH_SUCCESS", 1},
        {"log read object", false, kReadObject, "Dev_log", "T", "IDS_SEARCH_SUCCESS", 1},
        {"live tuning read object", false, kReadObject, "Color_Setting", "GetColorSet", "", 1},
        {"quiet read object", false, kReadObject, "main_stream_set", "PageNoTitle", "", 1},
        {"log read suc", false, "suc", "Dev_log", "T", "IDS_SEARCH_SUCCESS", 1},
        {"suc on another page", false, "suc", "main_stream_set", "T", "", 0},
        {"save failed", true, 0, "main_stream_set", "T", "IDS_SAVE_FAILED", 0},
        {"import failed", true, 0, "syswh_cd", "T", "IDS_IMPORT_FAILED", 0},
        {"saved", true, 1, "main_stream_set", "T", "IDS_SAVE_SUCCESS", 0},
        {"saved, upper half ignored", true, 0x30001, "main_stream_set", "T", "IDS_SAVE_SUCCESS", 0},
        {"imported", true, 1, "syswh_cd", "T", "IDS_IMPORT_SUCCESS", 0},
        {"live tuning saved", true, 1, "Color_Setting", "liveParamSet", "", 0},
        {"defaults page saved", true, 1, "syswh_mr", "T", "IDS_SAVE_SUCCESS", 1},
        {"no right", true, 2, "main_stream_set", "T", "IDS_NO_PARAMETER", 0},
        {"copy failed", true, 3, "main_stream_set", "T", "IDS_COPY_CHNNELFAILED", 0},
        {"refused", true, 4, "main_stream_set", "T", "IDS_PLAYBACK_RIGHT1", 0},
        {"bad parameter file", true, 6, "syswh_cd", "T", "IDS_CONFIG_PARAM_ERROR", 0},
        {"6 elsewhere", true, 6, "main_stream_set", "T", "", 0},
        {"certificate not opened", true, 10, "HTTPS", "T", "IDS_HTTPS_OPEN_ERR", 0},
        {"certificate too large", true, 11, "HTTPS", "T", "IDS_HTTPS_SIZE_ERR", 0},
        {"password in use", true, 21, "syspm_user", "T", "IDS_PASSWORD_USE", 0},
        {"21 elsewhere", true, 21, "main_stream_set", "T", "", 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.why);
        // The buttons start in the state the answer must change.
        pages.js(QString("gVar.childPage = '%1'; setSaveButtons(%2);").arg(r.page).arg(r.paramData.isObject() ? "false" : "true"));
        // Must follow the line that sets childPage, since the page decides the text.
        request(false, r.save, r.title);
        // Checked before the answer, while the request is still open. Live tuning requests leave
        // the picture uncovered: "ColorSet" and "GetColorSet" contain "Color", and liveParamSet is
        // named on its own. PageNoTitle silences the pop-up but still raises the mask.
        EXPECT_EQ(maskShown(), !QString(r.title).contains("Color") && QString(r.title) != "liveParamSet");
        answer(false, r.save, r.paramData);
        // A row without a text requires an empty pop-up, so an unexpected message fails it too.
        EXPECT_EQ(pages.popupText(), *r.textId ? pages.text(r.textId) : QString());
        if (*r.textId) {
            EXPECT_EQ(pages.popupTitle(), QString(r.title));
            // The icon follows from the id's ending: IDS_SAVE_SUCCESS expects pic_success, while
            // IDS_PASSWORD_USE expects pic_failed like the other texts.
            const bool good = QString(r.textId).endsWith("SUCCESS");
            EXPECT_EQ(pages.jsText("$id('paopIcon').className"), good ? "pic_success" : "pic_failed");
        }
        EXPECT_EQ(callbacks(), r.callbacks);
        // Holds for the silent rows as well; a mask left up would keep the page covered.
        EXPECT_FALSE(maskShown());
        // The buttons were enabled before the request, so this shows that the failed read disabled
        // them and a form without values cannot be saved.
        if (!r.save && r.paramData == QJsonValue("err")) {
            EXPECT_FALSE(saveEnabled());
        }
        // The reverse case: the buttons were disabled beforehand and the data enabled them.
        if (!r.save && r.paramData.isObject()) {
            EXPECT_TRUE(saveEnabled());
        }
    }
}

TEST_F(ParamAnswers, SaveResultFiveNamesTheChannels)
{
    struct Case { const char *why; int upper; const char *names; };
    // The upper half is a channel mask in which bit n names channel n + 1. 0xA has bits 1 and 3
    // set, giving channels 2 and 4. 0x21 has bits 0 and 5, but the device has four channels, so
    // only Channel 1 is named.
    const Case cases[] = {
        {"bits 0 and 2", 0x5, "Channel 1, Channel 3"},
        {"bits 1 and 3", 0xA, "Channel 2, Channel 4"},
        {"bits past the device's channels", 0x21, "Channel 1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        request(false, true, "T");
        // Result 5 sits in the low 16 bits and the mask above it: 0x5 becomes 0x50005.
        answer(false, true, double(5 | (c.upper << 16)));
        EXPECT_EQ(pages.popupText(), QString(c.names) + " " + pages.text("IDS_CRUISE_VALUE"));
    }
}

TEST_F(ParamAnswers, JsonAnswerTable)
{
    // Unlike structure saves, the text "success" also calls back, while the number 1 only shows
    // its message. PageNoTitle silences success and failure alike; PageNoTips silences success but
    // still reports a failure.
    const Row rows[] = {
        {"read failed", false, "err", "FTP_Set", "T", "IDS_REFRESH_FAILED", 0},
        {"read refused", false, "no_right", "FTP_Set", "T", "IDS_PLAYBACK_RIGHT1", 0},
        {"read object", false, kReadObject, "FTP_Set", "T", "IDS_REFRESH_SUCCESS", 1},
        {"live tuning read object", false, kReadObject, "FTP_Set", "SetCam", "", 1},
        {"save failed", true, 0, "FTP_Set", "T", "IDS_SAVE_FAILED", 0},
        {"saved", true, 1, "FTP_Set", "T", "IDS_SAVE_SUCCESS", 0},
        {"saved quietly", true, 1, "FTP_Set", "PageNoTitle", "", 0},
        {"saved on the activation page", true, 1, "activate_google", "T", "", 0},
        {"no right", true, 2, "FTP_Set", "T", "IDS_NO_PARAMETER", 0},
        {"success", true, "success", "FTP_Set", "T", "IDS_SAVE_SUCCESS", 1},
        {"success without tips", true, "success", "FTP_Set", "PageNoTips", "", 1},
        {"success quietly", true, "success", "FTP_Set", "PageNoTitle", "", 1},
        {"asynchronous save started", true, -1, "FTP_Set", "T", "", 0},
        {"failed by number", true, -2, "FTP_Set", "T", "IDS_SAVE_FAILED", 0},
        {"failed by text", true, "failed", "FTP_Set", "T", "IDS_SAVE_FAILED", 0},
        {"failed quietly", true, -2, "FTP_Set", "PageNoTitle", "", 0},
        {"failed without tips", true, "failed", "FTP_Set", "PageNoTips", "IDS_SAVE_FAILED", 0},
        {"previous request running", true, -3, "FTP_Set", "T", "", 0},
        {"a numeric text matches no row", true, "1", "FTP_Set", "T", "", 0},
        {"a boolean matches no row", true, true, "FTP_Set", "T", "", 0},
        // A load's probe of the page's form: the answer, a refusal too, goes to the loader and shows nothing.
        {"probe refused", false, "err", "FTP_Set", "FTP_Set_detect_jsonORstruct", "", 1},
        {"probe answered", false, kReadObject, "FTP_Set", "FTP_Set_detect_jsonORstruct", "", 1},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.why);
        pages.js(QString("gVar.childPage = '%1';").arg(r.page));
        request(true, r.save, r.title);
        answer(true, r.save, r.paramData);
        EXPECT_EQ(pages.popupText(), *r.textId ? pages.text(r.textId) : QString());
        EXPECT_EQ(callbacks(), r.callbacks);
        // A quiet success leaves the mask to the page.
        EXPECT_EQ(maskShown(), QString(r.title) == "PageNoTips" && r.callbacks == 1);
    }
    // The read's callback gets the answer's "data".
    request(true, false, "T");
    // Enable is found directly on the callback's argument, so the "data" level has been taken off.
    answer(true, false, kReadObject);
    EXPECT_EQ(pages.js("kxGot[0].Enable").toInt(), 1);
}

// One request gets two answers here. The -1 must neither show anything nor use up the callback, or
// the later "success" would have nowhere to go.
TEST_F(ParamAnswers, AsynchronousJsonSaveShowsOnlyItsOutcome)
{
    request(true, true, "T");
    answer(true, true, -1);
    EXPECT_EQ(pages.popupText(), "");
    answer(true, true, "success");
    EXPECT_EQ(pages.popupText(), pages.text("IDS_SAVE_SUCCESS"));
    EXPECT_EQ(callbacks(), 1);
}

// Title and callback are kept for the latest request only, and answers are not matched by number:
// both answers carry Page 570 although the later request asked for 571, and both still reach its
// callback.
TEST_F(ParamAnswers, LaterRequestTakesEveryAnswer)
{
    pages.js("kxGot = []; window.kxFirst = 0;"
             "RfParamCall(function () { ++kxFirst; }, 'first', 570, 1000, 'Get');"
             "RfParamCall(kxCallback, 'second', 571, 1000, 'Get');");
    answer(false, false, QJsonObject{{"n", 1}});
    answer(false, false, QJsonObject{{"n", 2}});
    EXPECT_EQ(pages.js("kxFirst").toInt(), 0);
    EXPECT_EQ(callbacks(), 2);
    EXPECT_EQ(pages.js("kxGot[1].n").toInt(), 2);
    EXPECT_EQ(pages.popupTitle(), "second");
}

TEST_F(ParamAnswers, RequestsAsTheClientReadsThem)
{
    struct Case { const char *why; const char *script; QJsonObject sent; };
    // The call without an operation is sent as a read, and its flag 0 counts as given. A JSON call
    // puts "get" or "set" before the name to form msgType, but activateGoogleDevice goes out
    // unchanged. Async is false unless the call passes it.
    const Case cases[] = {
        {"structure read", "RfParamCall(kxCallback, 'T', 570, 1000, 'Get')",
         QJsonObject{{"message", 570}, {"data", ""}, {"type", 1000}, {"optType", 0}}},
        {"read of one channel", "RfParamCall(kxCallback, 'T', 519, 0)",
         QJsonObject{{"message", 519}, {"data", ""}, {"type", 0}, {"optType", 0}}},
        {"structure save", "RfParamCall(kxCallback, 'T', 570, 2000, 'Set', {a: 1})",
         QJsonObject{{"message", 570}, {"data", "{\"a\":1}"}, {"type", 2000}, {"optType", 1}}},
        {"JSON read", "JsonParamCall(kxCallback, 'T', 'FtpInfo', 'Get')",
         QJsonObject{{"message", 429}, {"data", "{\"data\":{},\"msgType\":\"getFtpInfo\",\"Async\":false}"},
                     {"type", 900}, {"optType", 0}}},
        {"JSON save", "JsonParamCall(kxCallback, 'T', 'FtpInfo', 'Set', {b: 2}, true)",
         QJsonObject{{"message", 429}, {"data", "{\"data\":{\"b\":2},\"msgType\":\"setFtpInfo\",\"Async\":true}"},
                     {"type", 2000}, {"optType", 1}}},
        {"activation save", "JsonParamCall(kxCallback, 'T', 'activateGoogleDevice', 'Set', {})",
         QJsonObject{{"message", 429}, {"data", "{\"data\":{},\"msgType\":\"activateGoogleDevice\",\"Async\":false}"},
                     {"type", 2000}, {"optType", 1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        pages.bridge.params.clear();
        pages.js(c.script);
        // Stops the test when nothing was sent, since the next line reads element 0.
        ASSERT_EQ(pages.bridge.params.size(), 1);
        // The order of the outer keys does not matter, but data is a text, so its key order and
        // spacing must match exactly.
        EXPECT_EQ(pages.bridge.params[0], c.sent);
    }
}

TEST_F(ParamAnswers, RequestsThatSendNothing)
{
    struct Case { const char *why; const char *script; const char *textId; };
    // The order of the cases matters: the fourth clears bit 0 of UserSetRight (0x3FE), and the
    // fifth relies on it still being clear. A call lacking its flag or callback is dropped
    // silently, while a missing right is told to the user.
    const Case cases[] = {
        {"no flag", "RfParamCall(kxCallback, 'T', 570)", ""},
        {"no callback", "RfParamCall(null, 'T', 570, 1000, 'Get')", ""},
        {"JSON without callback", "JsonParamCall(null, 'T', 'FtpInfo', 'Get')", ""},
        {"save without the parameter right", "gDevice.loginRsp.UserSetRight = 0x3FE;"
                                             "RfParamCall(kxCallback, 'T', 570, 2000, 'Set', {})", "IDS_NO_PARAMETER"},
        {"JSON save without the parameter right", "JsonParamCall(kxCallback, 'T', 'FtpInfo', 'Set', {})",
         "IDS_NO_PARAMETER"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        pages.bridge.params.clear();
        pages.clearPopup();
        pages.js(c.script);
        EXPECT_TRUE(pages.bridge.params.isEmpty());
        // No answer will follow an unsent request, so a mask raised here would stay up.
        EXPECT_FALSE(maskShown());
        EXPECT_EQ(pages.popupText(), *c.textId ? pages.text(c.textId) : QString());
    }
    // A read needs no set right.
    pages.js("RfParamCall(kxCallback, 'T', 570, 1000, 'Get')");
    // The right is still missing from the cases above, and the list was cleared before the last of
    // them, so the one entry is this read.
    EXPECT_EQ(pages.bridge.params.size(), 1);
}
