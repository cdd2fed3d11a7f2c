// The login answer, the reports and the opening of the configuration view.
#include <gtest/gtest.h>

#include "PageHarness.h"

using kxtest::PageHarness;
using kxtest::StartSpec;

TEST(PageConfigView, OpensAtOnceOrOnTheFirstChannelReport)
{
    struct Case { const char *why; int devType; bool waitsForChannels; };
    const Case cases[] = {
        {"NVR waits for 611", 3, true},
        {"hybrid recorder waits for 611", 6, true},
        {"IPC opens at once", 4, false},
        {"DVR opens at once", 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        PageHarness pages;
        ASSERT_TRUE(pages.startUntilLogin(StartSpec{}));
        pages.sendLogin(kxtest::loginRecord(c.devType, 4));
        EXPECT_EQ(pages.js("gDevice.devType").toInt(), c.devType);
        // Every channel counts as online until a report says otherwise.
        EXPECT_TRUE(pages.jsTrue("gDevice.devState.length === 4 && gDevice.devState.every(function (c) "
                                 "{ return c.CurChnState === 2; })"));
        EXPECT_EQ(pages.jsTrue("gStart.viewOpened"), !c.waitsForChannels);
        if (c.waitsForChannels) {
            // A link state or another report does not open it; the channel report does, once.
            pages.sendTyped(3, 610, QJsonObject{{"InputNum", QJsonArray{0, 1, 0, 0}}});
            EXPECT_FALSE(pages.jsTrue("gStart.viewOpened"));
            pages.sendTyped(3, 611, kxtest::channelRecords(4, 0));
            EXPECT_EQ(pages.js("gDevice.devState[0].CurChnState").toInt(), 0);
        }
        ASSERT_TRUE(pages.waitJs("gVar.menuReady === true && !!$id('content')"));
        EXPECT_EQ(pages.jsText("$id('startView').style.display"), "none");
    }
}

TEST(PageConfigView, ReportsReplaceAndPatchTheChannelStates)
{
    PageHarness pages;
    StartSpec spec;
    spec.login = kxtest::loginRecord(3, 2);
    spec.channels = kxtest::channelRecords(2, 2, 0x1);
    ASSERT_TRUE(pages.start(spec));

    pages.sendTyped(3, 611, kxtest::channelRecords(2, 6, 0x3));
    EXPECT_EQ(pages.js("gDevice.devState[1].CurChnState").toInt(), 6);
    EXPECT_EQ(pages.js("gDevice.devState[1].Abilities").toInt(), 3);

    // 610 fills the per-channel lists and the zero channel's record behind the last channel.
    pages.sendTyped(3, 610, QJsonObject{{"InputNum", QJsonArray{0, 2, 9}}, {"PageIntelligentChn", QJsonArray{4, 0, 1}},
                                        {"zeroChSwitch", 1}});
    EXPECT_EQ(pages.js("gDevice.devState[1].InputNum").toInt(), 2);
    EXPECT_EQ(pages.js("gDevice.devState[0].PageIntelligentChn").toInt(), 4);
    EXPECT_EQ(pages.js("gDevice.devState[2].zeroChSwitch").toInt(), 1);
    EXPECT_EQ(pages.js("gDevice.devState.length").toInt(), 3);

    // 190 in both forms patches its channel; a channel past the device's count is ignored.
    pages.sendTyped(3, 190, QJsonObject{{"Channel", 0}, {"Abilities", 0x400}, {"ProtocolType", 22}});
    EXPECT_EQ(pages.js("gDevice.devState[0].Abilities").toInt(), 0x400);
    EXPECT_EQ(pages.js("gDevice.devState[0].ProtocolType").toInt(), 22);
    pages.sendTyped(3, 190, QJsonObject{{"Data", QJsonObject{{"Channel", 1}, {"Abilities", 0x800}}}});
    EXPECT_EQ(pages.js("gDevice.devState[1].Abilities").toInt(), 0x800);
    pages.sendTyped(3, 190, QJsonObject{{"Channel", 7}, {"Abilities", 1}});
    EXPECT_EQ(pages.js("gDevice.devState.length").toInt(), 3);
    pages.sendTyped(3, 190, QJsonValue());
    EXPECT_EQ(pages.js("gDevice.devState[1].Abilities").toInt(), 0x800);
}

TEST(PageConfigView, LinkStatesAfterTheLoginShowTheReconnectTexts)
{
    PageHarness pages;
    StartSpec spec;
    spec.login = kxtest::loginRecord(4, 1);
    ASSERT_TRUE(pages.startUntilLogin(spec));
    // Before the first login answer a link state shows nothing.
    pages.sendTypedNoData(0, 2);
    EXPECT_EQ(pages.popupText(), "");
    pages.sendLogin(spec.login);
    ASSERT_TRUE(pages.waitJs("gVar.menuReady === true"));

    struct Case { int subType; const char *textId; };
    const Case cases[] = {
        {2, "IDS_WEBF_FALSE"}, {105, "IDS_WEBF_FALSE"}, {103, "IDS_ADMINCHANGED"}, {104, "IDS_ADMINCHANGED"},
        {106, "IDS_RIGHTCHANGED"}, {113, "IDS_DISCONNECTED"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.subType);
        pages.clearPopup();
        pages.js("MasklayerHide()");
        pages.sendTypedNoData(0, c.subType);
        EXPECT_EQ(pages.popupText(), pages.text(c.textId));
        EXPECT_EQ(pages.popupTitle(), pages.text("IDS_RECONNECT"));
        EXPECT_EQ(pages.jsText("$id('MaskLayer').style.display"), "block");
    }
    // Another user than the administrator is told that the user changed.
    pages.js("gVar.user = 'operator'");
    pages.sendTypedNoData(0, 103);
    EXPECT_EQ(pages.popupText(), pages.text("IDS_USERNAMECHANGED"));

    // A later login answer replaces the record and shows nothing.
    pages.clearPopup();
    QJsonObject again = spec.login;
    again["ChannelNum"] = 8;
    pages.sendLogin(again);
    EXPECT_EQ(pages.js("gDevice.loginRsp.ChannelNum").toInt(), 8);
    EXPECT_EQ(pages.popupText(), "");

    // The administrator of an NVR of the neutral client type is not told.
    pages.js("gVar.user = 'admin'");
    pages.sendLogin(kxtest::loginRecord(3, 4));
    pages.sendTypedNoData(0, 104);
    EXPECT_EQ(pages.popupText(), "");
    pages.sendTypedNoData(0, 106);
    EXPECT_EQ(pages.popupText(), pages.text("IDS_RIGHTCHANGED"));
}

TEST(PageConfigView, UiType52GetsItsOwnMenu)
{
    PageHarness pages;
    StartSpec spec;
    spec.uiType = 52;
    spec.login = kxtest::loginRecord(4, 1);
    spec.login["UiType"] = 52;
    spec.login["ControlBit"] = 1 << 27;
    ASSERT_TRUE(pages.start(spec));
    EXPECT_EQ(pages.view.url().path(), "/www/res/www5/index.html");
    EXPECT_EQ(pages.js("gVar.uiType").toInt(), 50);
    EXPECT_TRUE(pages.jsTrue("gVar.menu52 && !!document.querySelector('#cfgMenuBox .menu52')"));
    EXPECT_EQ(pages.jsText("$id('grpChannel').querySelector('.group_title').textContent"), "Display");
    // The same rules drive it; the variant and voice-prompt entries are not in it.
    EXPECT_TRUE(pages.jsTrue("hasClass($id('NormalPTZ'), 'hidden')"));
    EXPECT_TRUE(pages.jsTrue("$id('NormalVoicePrompt') === null && $id('NormalMotion_C70') === null"));
    // Its groups hold the usual entries with their pages, in its own order.
    EXPECT_EQ(pages.jsText("Array.prototype.map.call(document.querySelectorAll('#grpRecord .menu_entry'), "
                           "function (e) { return e.id; }).join(' ')"),
              "NormalEncode NormalRecode NormalCapture");
    EXPECT_EQ(pages.js("$id('NormalEncode').querySelectorAll('.menu_page').length").toInt(), 3);
    EXPECT_EQ(pages.js("document.querySelectorAll('#cfgMenuBox .menu_group').length").toInt(), 6);
}
