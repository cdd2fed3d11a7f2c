// A configuration page's life in the content area, the resources the tree carries, and legible texts.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

#include "PageHarness.h"

using kxtest::PageHarness;
using kxtest::StartSpec;

namespace {

// Checks a configuration page from its load to its save, how the pop-up and a second load behave,
// and whether the carried resources agree with each other. The page tests start an IPC with an
// empty menu, load the kxtest_form page and follow its requests in the bridge's list, playing the
// client's part by sending the answers themselves. The resource tests compare files of the source
// tree, read through the helper below, with the Qt resources. The last test measures the contrast
// of the texts that a started page shows.
QString readAll(const QString &path)
{
    QFile file(path);
    // An unreadable file gives an empty text, which the callers notice as too few ids or as a list
    // that does not match.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// An IPC whose menu opens nothing by itself, so that only the test loads pages.
StartSpec ipcWithoutMenu()
{
    StartSpec spec;
    spec.login = kxtest::loginRecord(4, 1);
    spec.pageFiles = QStringList{"none"};
    return spec;
}

// The tree on disk in the sources; paths beginning with ":/" are the copies built into the
// program.
const QString kTree = QStringLiteral(KX_SOURCE_DIR "/res/www/tree");

} // namespace

TEST(PageFramework, FormLoadsReadsAndSaves)
{
    PageHarness pages;
    ASSERT_TRUE(pages.start(ipcWithoutMenu()));

    pages.js("LoadChildConfigPage('kxtest_form')");
    // The mask goes up with the load itself, before the form has sent anything.
    EXPECT_EQ(pages.jsText("$id('MaskLayer').style.display"), "block");
    // The form's script runs after its markup is in and sends its first read.
    ASSERT_TRUE(pages.waitFor([&] { return pages.bridge.params.size() == 1; }));
    EXPECT_EQ(pages.bridge.params[0].value("message").toInt(), 570);
    EXPECT_EQ(pages.bridge.params[0].value("type").toInt(), 1000);
    EXPECT_EQ(pages.jsText("gVar.childPage"), "kxtest_form");
    // The markup carries text ids; loading replaces them, in an element's text and in a button's
    // value alike.
    EXPECT_EQ(pages.jsText("$id('kxtest_label').textContent"), pages.text("IDS_SAVE_SUCCESS"));
    EXPECT_EQ(pages.jsText("$id('kxtest_save').value"), pages.text("IDS_OK"));
    ASSERT_TRUE(pages.waitJs("hasClass($id('kxtest_enable'), 'regular-checkbox')"));

    pages.sendTyped(5, 0, QJsonObject{{"ParamData", "err"}, {"Page", 570}});
    EXPECT_TRUE(pages.jsTrue("$id('kxtest_save').disabled"));
    // The failed read is not repeated by the page, so the test sends a second one with the form's
    // own fill function. It becomes params[1].
    pages.js("RfParamCall(KxTestForm_fill, 'IDS_CFGPAGE_MAIN_STREAM_SET', 570, 1000, 'Get')");
    pages.sendTyped(5, 0, QJsonObject{{"ParamData", QJsonObject{{"Name", "Gate"}, {"Enable", 1}}}, {"Page", 570}});
    EXPECT_EQ(pages.jsText("$id('kxtest_name').value"), "Gate");
    EXPECT_TRUE(pages.jsTrue("$id('kxtest_enable').checked && !$id('kxtest_save').disabled"));
    // The title was given as a text id and is shown as that id's text.
    EXPECT_EQ(pages.popupTitle(), "Main Stream");
    EXPECT_EQ(pages.popupText(), pages.text("IDS_REFRESH_SUCCESS"));
    EXPECT_EQ(pages.jsText("$id('MaskLayer').style.display"), "none");

    pages.js("$id('kxtest_name').value = 'Yard'; $id('kxtest_save').click();");
    // Two reads came before, so the save is params[2].
    ASSERT_EQ(pages.bridge.params.size(), 3);
    EXPECT_EQ(pages.bridge.params[2].value("optType").toInt(), 1);
    EXPECT_EQ(pages.bridge.params[2].value("data").toString(), "{\"Name\":\"Yard\"}");
}

TEST(PageFramework, PopupLetsClicksThroughAndCloses)
{
    PageHarness pages;
    ASSERT_TRUE(pages.start(ipcWithoutMenu()));
    // The input fills the whole window beneath the pop-up, so a click that passes through must
    // land on it.
    pages.js("$id('content').innerHTML = '<input type=\"text\" id=\"under\" style=\"position: fixed; left: 0; "
             "top: 0; width: 100%; height: 100%\">'; ShowPaop('T', 'text');");
    ASSERT_EQ(pages.popupText(), "text");
    // Page coordinates serve as widget coordinates below, which holds while the view is not
    // zoomed.
    const QPoint centre(pages.js("var r = $id('paopText').getBoundingClientRect(); r.left + r.width / 2").toInt(),
                        pages.js("var r = $id('paopText').getBoundingClientRect(); r.top + r.height / 2").toInt());
    EXPECT_EQ(pages.jsText(QString("document.elementFromPoint(%1, %2).id").arg(centre.x()).arg(centre.y())), "under");
    // Qt WebEngine takes mouse input in an inner widget, reached as the view's focus proxy; the
    // view itself is only the fallback.
    QTest::mouseClick(pages.view.focusProxy() ? pages.view.focusProxy() : &pages.view, Qt::LeftButton, {}, centre);
    // The click reaches the page through the event loop, so the result has to be waited for.
    EXPECT_TRUE(pages.waitFor([&] { return pages.popupText().isEmpty(); }));
    EXPECT_EQ(pages.jsText("document.activeElement.id"), "under");
}

TEST(PageFramework, ALaterLoadReplacesThePage)
{
    PageHarness pages;
    ASSERT_TRUE(pages.start(ipcWithoutMenu()));
    // Both loads start in one script, so the second begins before the first can have run its form.
    pages.js("LoadChildConfigPage('kxtest_form'); LoadChildConfigPage('kxtest_form');");
    ASSERT_TRUE(pages.waitFor([&] { return pages.bridge.params.size() == 1; }));
    // The second load's script ran alone: one read, one copy of the form.
    pages.js("RfParamCall(function () {}, 'T', 1, 1000)");
    // The extra request marks a later moment. Had the first load's form also sent its read by
    // then, the count would be 3 and this wait would fail.
    ASSERT_TRUE(pages.waitFor([&] { return pages.bridge.params.size() == 2; }));
    EXPECT_EQ(pages.js("document.querySelectorAll('#kxtest_name').length").toInt(), 1);
}

TEST(PageResources, EveryTextIdIsInTheLanguageFile)
{
    QSet<QString> known;
    const QRegularExpression entry("<string id=\"(IDS_[A-Za-z0-9_]+)\">");
    auto defs = entry.globalMatch(readAll(kTree + "/lg/ENU.xml"));
    while (defs.hasNext())
        known.insert(defs.next().captured(1));
    // Without this, an unread or differently written language file would report every id as
    // missing.
    ASSERT_GT(known.size(), 100);

    // Matches an id anywhere in the text, comments included. An id joined from pieces in script is
    // looked up by its literal piece, so that piece would be reported.
    const QRegularExpression use("IDS_[A-Za-z0-9_]+");
    QStringList missing;
    int files = 0;
    QDirIterator it(KX_SOURCE_DIR "/res/www", {"*.html", "*.js"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        ++files;
        auto uses = use.globalMatch(readAll(path));
        while (uses.hasNext()) {
            const QString id = uses.next().captured(0);
            if (!known.contains(id))
                missing << QDir(KX_SOURCE_DIR).relativeFilePath(path) + ": " + id;
        }
    }
    // A walk that found no files would otherwise pass with nothing missing.
    EXPECT_GT(files, 8);
    // Each entry holds path and id, so repeats within one file merge while the same id in two
    // files stays two entries.
    missing.removeDuplicates();
    EXPECT_TRUE(missing.isEmpty()) << missing.join("\n").toStdString();
}

TEST(PageResources, PageListNamesThePagesWithBothFiles)
{
    QStringList expected;
    for (const QString &html : QDir(kTree + "/html/cfg").entryList({"*.html"}, QDir::Files)) {
        // Drops the five characters of ".html": "chn_live.html" gives "chn_live". A page without a
        // script of that name is left out.
        const QString id = html.chopped(5);
        if (QFile::exists(kTree + "/html/cfg/" + id + ".js"))
            expected << id;
    }
    // The anchors span the whole file, so it must hold this single statement and at most trailing
    // white space.
    const QRegularExpression list("^var kPageFiles = \\[(.*)\\];\\s*$");
    for (const char *tree : {"www5", "www4"}) {
        SCOPED_TRACE(tree);
        const auto m = list.match(readAll(QString(":/www/res/%1/js/pagefiles.js").arg(tree)));
        ASSERT_TRUE(m.hasMatch());
        // Entries must be separated by a comma and one space. Skipping empty parts turns an empty
        // list into no entries instead of one empty name.
        QStringList listed = m.captured(1).remove('"').split(", ", Qt::SkipEmptyParts);
        // Both sides are sorted, so the order in the list file is free.
        listed.sort();
        expected.sort();
        EXPECT_EQ(listed, expected);
        // Both trees carry the same files beside it.
        for (const char *file : {"index.html", "html/config.html", "html/config_left.html", "html/alert.html",
                                 "lg/ENU.xml", "images_white/pic_success.svg"})
            EXPECT_TRUE(QFile::exists(QString(":/www/res/%1/%2").arg(tree, file))) << file;
    }
    EXPECT_TRUE(QFile::exists(":/www/res/login.html"));
}

// Each visible text is weighed against the nearest ancestor with an opaque background colour, or
// white when there is none. The ratio is (lighter + 0.05) / (darker + 0.05): white on black gives
// 1.05 / 0.05 = 21. Background images are not considered.
TEST(PageResources, TextsAreLegibleOnTheirBackground)
{
    StartSpec spec;
    spec.login = kxtest::loginRecord(3, 4);
    spec.channels = kxtest::channelRecords(4, 0);
    spec.pageFiles = QStringList{"main_stream_set", "chn_live", "syspm_user"};
    PageHarness pages;
    ASSERT_TRUE(pages.start(spec));
    // The first group opened on a page the device refuses: the pop-up is up, with the menu behind it.
    ASSERT_EQ(pages.popupText(), pages.text("IDS_PAGE_FAILED"));
    // WCAG contrast of every visible element's own text against the first opaque background behind it.
    const QString script = R"(
(function () {
    function rgb(s) { var m = s.match(/[\d.]+/g); return m ? m.map(Number) : [0, 0, 0, 0]; }
    function lum(c) {
        var v = c.slice(0, 3).map(function (x) { x /= 255; return x <= 0.03928 ? x / 12.92 : Math.pow((x + 0.055) / 1.055, 2.4); });
        return 0.2126 * v[0] + 0.7152 * v[1] + 0.0722 * v[2];
    }
    function background(el) {
        for (; el; el = el.parentElement) {
            var c = rgb(getComputedStyle(el).backgroundColor);
            if (c.length < 4 || c[3] > 0.9) return c;
        }
        return [255, 255, 255];
    }
    var worst = 100, checked = 0, what = "";
    var all = document.querySelectorAll("body *");
    for (var i = 0; i < all.length; ++i) {
        var el = all[i];
        var own = "";
        for (var n = el.firstChild; n; n = n.nextSibling) if (n.nodeType === 3) own += n.nodeValue;
        if (el.tagName === "INPUT") own = el.value;
        if (!own.trim() || el.offsetWidth === 0 || el.offsetHeight === 0) continue;
        var a = lum(rgb(getComputedStyle(el).color)), b = lum(background(el));
        var ratio = (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);
        ++checked;
        if (ratio < worst) { worst = ratio; what = (el.id || el.className) + ": " + own.trim(); }
    }
    return JSON.stringify({ worst: worst, checked: checked, what: what });
})())";
    const QJsonObject result = QJsonDocument::fromJson(pages.jsText(script).toUtf8()).object();
    // The script starts from a worst ratio of 100, so a page without texts would pass the next
    // check.
    EXPECT_GT(result.value("checked").toInt(), 5);
    // Only the lowest ratio is reported; other texts below 4.5 may lie behind it.
    EXPECT_GE(result.value("worst").toDouble(), 4.5) << result.value("what").toString().toStdString();
}
