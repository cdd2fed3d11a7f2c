// The render surface on the test's own X server: its dark fill after every resize, and while rendering, a
// picture a player put into its native window survives Qt's repaints.
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include "playback/Widget_Video.h"
#include "support/EventSink.h"
#include "support/LogFileCapture.h"
#include "support/Pictures.h"

// Last: Xlib's macros clash with names of the headers above.
#include <X11/Xlib.h>

namespace {

const QColor kFill(18, 27, 35);
// What a player draws: a colour Qt never paints.
const QColor kPlayerColour(200, 40, 160);

bool near(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 &&
           std::abs(a.blue() - b.blue()) <= 2;
}

class RenderSurface : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_top = std::make_unique<QWidget>();
        m_top->setGeometry(40, 40, 320, 240);
        m_surface = new Widget_Video(m_top.get());
        m_surface->setGeometry(10, 10, 200, 150);
        m_top->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_top.get()));
    }

    /** Fills the surface's native window from another X connection, as the player's GL view does. */
    bool drawAsPlayer()
    {
        Display *display = XOpenDisplay(nullptr);
        if (!display)
            return false;
        const Window window = Window(m_surface->winId());
        XGCValues values{};
        values.foreground = (unsigned long)(kPlayerColour.red()) << 16 |
                            (unsigned long)(kPlayerColour.green()) << 8 |
                            (unsigned long)(kPlayerColour.blue());
        GC gc = XCreateGC(display, window, GCForeground, &values);
        XFillRectangle(display, window, gc, 0, 0, unsigned(m_surface->width()),
                       unsigned(m_surface->height()));
        XFreeGC(display, gc);
        XSync(display, False);
        XCloseDisplay(display);
        return true;
    }

    QColor shownAt(QPoint p) const { return QColor(kxdev_test::grabWindow(m_surface).pixel(p)); }

    std::unique_ptr<QWidget> m_top;
    Widget_Video *m_surface = nullptr;
};

TEST_F(RenderSurface, WithoutVideoTheWholeSurfaceIsFilledDarkAfterEveryResize)
{
    const QSize sizes[] = {{200, 150}, {300, 220}, {120, 90}};
    for (bool renderedBefore : {false, true}) {
        if (renderedBefore) {
            m_surface->setRender(true);
            m_surface->setRender(false);
        }
        for (const QSize &size : sizes) {
            SCOPED_TRACE(testing::Message()
                         << size.width() << "x" << size.height() << " after render " << renderedBefore);
            m_surface->resize(size);
            const int w = size.width(), h = size.height();
            ASSERT_TRUE(kxdev_test::waitFor([&] { return near(shownAt({w - 1, h - 1}), kFill); }));
            EXPECT_TRUE(near(shownAt({w / 2, h / 2}), kFill));
            EXPECT_TRUE(near(shownAt({w - 2, 1}), kFill));
            // The outline of the painter's default pen: black along the left and top edge.
            EXPECT_EQ(shownAt({0, h / 2}), QColor(Qt::black));
            EXPECT_EQ(shownAt({w / 2, 0}), QColor(Qt::black));
        }
    }
}

TEST_F(RenderSurface, RepaintsLeaveThePlayersPictureOnlyWhileRendering)
{
    struct Case
    {
        bool render;
        QColor shown;
    };
    for (const Case &c : {Case{true, kPlayerColour}, Case{false, kFill}}) {
        SCOPED_TRACE(testing::Message() << "render " << c.render);
        m_surface->setRender(c.render);
        if (c.render) {
            // Qt widgets paint through their backing store; only a rendering surface is asked for an engine.
            EXPECT_EQ(m_surface->paintEngine(), nullptr);
            EXPECT_EQ(static_cast<QPaintDevice *>(m_surface)->paintEngine(), nullptr);
        }
        EXPECT_EQ(m_surface->testAttribute(Qt::WA_PaintOnScreen), c.render);
        EXPECT_EQ(m_surface->testAttribute(Qt::WA_NoSystemBackground), c.render);
        QApplication::processEvents();
        ASSERT_TRUE(drawAsPlayer());
        ASSERT_TRUE(kxdev_test::waitFor([&] { return near(shownAt({100, 75}), kPlayerColour); }));

        m_surface->update();
        m_surface->repaint();
        m_top->resize(330, 250);
        QApplication::processEvents();
        m_top->resize(320, 240);
        // Whatever Qt paints for these requests has been painted once the loop has run for a while.
        kxdev_test::drainEvents(500);
        EXPECT_TRUE(near(shownAt({100, 75}), c.shown)) << "shown " << shownAt({100, 75}).name().toStdString();
        EXPECT_TRUE(near(shownAt({5, 5}), c.shown));
    }
}

TEST_F(RenderSurface, EverySwitchIsLoggedEvenWithoutAChange)
{
    kxtest::LogFileCapture log;
    ASSERT_TRUE(log.isOpen());
    m_surface->setRender(true);
    m_surface->setRender(true);
    m_surface->setRender(false);
    m_surface->setRender(false);
    log.stop();
    QStringList switches = log.lines().filter(QStringLiteral("set render:"));
    ASSERT_EQ(switches.size(), 4) << switches.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(switches[0].endsWith(QLatin1String("set render: true")));
    EXPECT_TRUE(switches[1].endsWith(QLatin1String("set render: true")));
    EXPECT_TRUE(switches[2].endsWith(QLatin1String("set render: false")));
    EXPECT_TRUE(switches[3].endsWith(QLatin1String("set render: false")));
    EXPECT_FALSE(m_surface->isRender());
}

} // namespace
