// PageShot's view of a web page: the elements with an id of a small page and of its frame, with their states,
// where they lie on the screen (the page scrolled, the frame placed inside it), their computed colours, and
// the legibility check over their texts, both by their computed colours and by the grab.
#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebFrame>
#include <QWebView>

#include <gtest/gtest.h>

#include "support/PageShot.h"

namespace {

using kxtest::PageShot;
using kxtest::ShotElement;

const ShotElement *find(const QList<ShotElement> &elements, const QString &id)
{
    for (const ShotElement &e : elements) {
        if (e.id == id)
            return &e;
    }
    return nullptr;
}

// How many pixels of the grab under rect are not of colour.
int otherPixels(const PageShot &shot, const QRect &rect, const QColor &colour)
{
    const QImage area = shot.region(rect);
    int other = area.isNull() ? -1 : 0;
    for (int y = 0; y < area.height(); ++y) {
        for (int x = 0; x < area.width(); ++x)
            other += QColor(area.pixel(x, y)) != colour;
    }
    return other;
}

class WebElements : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_window.setObjectName(QStringLiteral("window"));
        m_view->setObjectName(QStringLiteral("view"));
        auto *layout = new QVBoxLayout(&m_window);
        layout->setContentsMargins(7, 5, 0, 0);
        layout->addWidget(m_view);
        m_window.resize(420, 400);
        QSignalSpy loaded(m_view, &QWebView::loadFinished);
        m_view->load(QUrl::fromLocalFile(QStringLiteral(KX_SOURCE_DIR "/tests/shell/shots/web_elements.html")));
        m_window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
        // A page from the cache may have finished while the window was being exposed.
        ASSERT_TRUE(!loaded.isEmpty() || loaded.wait(30000));
        ASSERT_TRUE(loaded.first().first().toBool());
        // The frames' documents load on their own.
        ASSERT_TRUE(QTest::qWaitFor(
            [this] {
                const QList<ShotElement> elements = kxtest::webElements(&m_window);
                return find(elements, QStringLiteral("red_box")) && find(elements, QStringLiteral("clear_text"));
            },
            30000));
        // Scrolled, so that a document's place and its viewport's differ.
        m_view->page()->mainFrame()->setScrollPosition(QPoint(0, 20));
    }

    QWidget m_window;
    QWebView *m_view = new QWebView;
};

TEST_F(WebElements, ListsEachElementWithItsStateAndColours)
{
    const PageShot shot = PageShot::take(&m_window);
    struct Case
    {
        const char *id;
        const char *tag;
        const char *shownText;
        const char *value;
        bool checked;
        bool enabled;
        bool shown;
    };
    const Case cases[] = {
        {"title", "span", "Record plan", "", false, true, true},
        {"bitrate", "input", "2048", "2048", false, true, true},
        {"schedule_on", "input", "", "on", true, true, true},
        {"kind", "select", "Motion", "2", false, true, true},
        {"locked", "input", "Locked", "Locked", false, false, true},
        {"gone", "div", "", "", false, true, false},
        {"veiled", "div", "", "", false, true, false},
        {"below", "div", "", "", false, true, false},         // scrolled out of the view
        {"scrolled_away", "span", "", "", false, true, false}, // out of its clipping parent
        {"covered", "span", "", "", false, true, false},       // under another element
        {"let_through", "span", "On top", "", false, true, true}, // on top, though clicks pass through it
        {"frame_text", "span", "Inside", "", false, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        const ShotElement *e = find(shot.elements, QLatin1String(c.id));
        ASSERT_TRUE(e);
        EXPECT_EQ(e->tag, QLatin1String(c.tag));
        EXPECT_EQ(e->shownText, QLatin1String(c.shownText));
        EXPECT_EQ(e->value, QLatin1String(c.value));
        EXPECT_EQ(e->checked, c.checked);
        EXPECT_EQ(e->enabled, c.enabled);
        EXPECT_EQ(e->shown, c.shown);
        EXPECT_EQ(e->view, QStringLiteral("view"));
        // The shot's list holds the shown ones as widgets by their id, the others as hidden.
        EXPECT_EQ(shot.named(QLatin1String(c.id)).size(), c.shown ? 1 : 0);
    }
    EXPECT_EQ(find(shot.elements, QStringLiteral("gone"))->text, QStringLiteral("Never shown"));
    EXPECT_EQ(shot.faults({QStringLiteral("title"), QStringLiteral("gone")}),
              QStringList{QStringLiteral("gone: hidden")});

    // Colours as the page computes them; a background comes from the nearest ancestor that has one, a
    // frame's from its own document, or, where that has none, from the element that holds the frame.
    const ShotElement *title = find(shot.elements, QStringLiteral("title"));
    EXPECT_EQ(title->color.name(), QStringLiteral("#ffffff"));
    EXPECT_EQ(title->background.name(), QStringLiteral("#2040a0"));
    const ShotElement *inside = find(shot.elements, QStringLiteral("frame_text"));
    EXPECT_EQ(inside->color.name(), QStringLiteral("#101010"));
    EXPECT_EQ(inside->background.name(), QStringLiteral("#ffffe0"));
    const ShotElement *behind = find(shot.elements, QStringLiteral("clear_text"));
    ASSERT_TRUE(behind);
    EXPECT_EQ(behind->background.name(), QStringLiteral("#e0f0ff"));

    const QJsonObject bitrate = kxtest::elementJson(*find(shot.elements, QStringLiteral("bitrate")), QPoint(3, 4));
    EXPECT_EQ(bitrate.value(QStringLiteral("value")).toString(), QStringLiteral("2048"));
    EXPECT_EQ(bitrate.value(QStringLiteral("x")).toInt(), find(shot.elements, QStringLiteral("bitrate"))->globalRect.x() + 3);
    EXPECT_EQ(shot.toJson().object().value(QStringLiteral("elements")).toArray().size(), shot.elements.size());
}

TEST_F(WebElements, PlacesElementsWhereTheScreenShowsThem)
{
    const PageShot shot = PageShot::take(&m_window);
    struct Case
    {
        const char *id;
        QSize size;
        QColor colour;
    };
    const Case cases[] = {
        {"green_box", {60, 30}, QColor(0x00, 0xa0, 0x00)}, // in the scrolled page
        {"red_box", {40, 20}, QColor(0xa0, 0x00, 0x00)},   // in the frame inside it
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        const ShotElement *e = find(shot.elements, QLatin1String(c.id));
        ASSERT_TRUE(e);
        ASSERT_TRUE(e->shown);
        EXPECT_EQ(e->globalRect.size(), c.size);
        EXPECT_EQ(otherPixels(shot, e->globalRect, c.colour), 0);
        // Each side one pixel further out shows what lies beside the box.
        for (const QRect &grown : {e->globalRect.adjusted(-1, 0, 0, 0), e->globalRect.adjusted(0, -1, 0, 0),
                                   e->globalRect.adjusted(0, 0, 1, 0), e->globalRect.adjusted(0, 0, 0, 1)})
            EXPECT_GT(otherPixels(shot, grown, c.colour), 0);
    }
}

TEST_F(WebElements, WeighsTheTextsOfThePage)
{
    const PageShot shot = PageShot::take(&m_window);
    const QStringList faults = shot.legibilityFaults();
    int weighed = 0;
    const QStringList illegible = shot.illegibleTexts(&m_window, &weighed);
    SCOPED_TRACE(("legibilityFaults:\n" + faults.join(QLatin1Char('\n')) + "\nillegibleTexts:\n" +
                  illegible.join(QLatin1Char('\n')))
                     .toStdString());
    struct Case
    {
        const char *why;
        const char *id;
        const char *fault; // a part of its fault line, or nullptr for none
    };
    const Case cases[] = {
        {"white on the band's blue", "title", nullptr},
        {"black on white", "readable", nullptr},
        {"a field's value", "bitrate", nullptr},
        {"the chosen entry", "kind", nullptr},
        {"dark text in the frame", "frame_text", nullptr},
        {"dark text in a frame over its holder's light blue", "clear_text", nullptr},
        {"light grey on white, by its computed colours", "faint", "computed colours"},
        {"black on a picture nearly as dark, which its computed colours do not show", "painted", "1."},
        {"a disabled button's dim text says it is inactive", "locked", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        const QString id = QStringLiteral("(%1)").arg(QLatin1String(c.id));
        const QStringList inFaults = faults.filter(QLatin1String(c.id) + QLatin1String(" (WebElement)"));
        if (!c.fault) {
            EXPECT_TRUE(inFaults.isEmpty());
            if (QLatin1String(c.id) != QLatin1String("locked")) {
                EXPECT_TRUE(illegible.filter(id).isEmpty());
            }
            continue;
        }
        EXPECT_FALSE(inFaults.filter(QLatin1String(c.fault)).isEmpty());
        EXPECT_FALSE(illegible.filter(id).isEmpty());
    }
    // Every shown text is weighed, the hidden ones are not: title, readable, faint, painted, bitrate, kind,
    // locked, let_through, frame_text, clear_text.
    EXPECT_EQ(weighed, 10);
}

} // namespace
