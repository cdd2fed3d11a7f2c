// The page tests' shot on an X server of the test's own: a native window that another X connection draws
// into (as the player draws video) is in the grab, the JSON list names the visible widgets where they lie,
// and the check tells a blank picture and missing, hidden and zero-sized expected objects.
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

#include "support/KitWidgetsFixture.h"
#include "support/PageShot.h"

// Last: its macros (None, Bool, ...) would break the Qt headers.
#include <X11/Xlib.h>

namespace {

using kxtest::PageShot;
using kxtest::waitUntil;

// Puts windows on an X server, grabs them through PageShot and compares picture, saved files and
// fault lists with what was put there. In the first test a second X connection fills a native
// child widget, and the grab must carry that colour; the other shows a window of one colour and
// then saves to an impossible folder. Order matters: the widget is exposed before the fill, and
// the fill is synced before the grab, because two X connections are not ordered against each
// other.
constexpr QRgb kVideoColour = 0x2080c0;

// A child X window of parent filled with one colour by a connection of its own, as a render thread does.
class NativeFill
{
public:
    // If no display opens, m_window stays 0 and valid() is false, so the test stops before the
    // grab.
    NativeFill(WId parent, const QSize &size) : m_display(XOpenDisplay(nullptr))
    {
        if (!m_display)
            return;
        m_window = XCreateSimpleWindow(m_display, Window(parent), 0, 0, unsigned(size.width()),
                                       unsigned(size.height()), 0, 0, kVideoColour);
        XMapWindow(m_display, m_window);
        XClearWindow(m_display, m_window);
        // Flushes the queued requests and waits until the server has handled them; without it the
        // grab could run before the window is filled. False keeps pending events in the queue.
        XSync(m_display, False);
    }
    // The test declares its NativeFill after the page window, so this runs while the parent still
    // exists. The other way round the server would already have destroyed the child along with its
    // parent.
    ~NativeFill()
    {
        if (!m_display)
            return;
        XDestroyWindow(m_display, m_window);
        XCloseDisplay(m_display);
    }
    bool valid() const { return m_display && m_window; }

private:
    Display *m_display;
    Window m_window = 0;
};

// video is an output: the returned window owns the widget, so the pointer is good only as long as
// that window lives.
std::unique_ptr<QWidget> pageWindow(QWidget *&video)
{
    auto window = std::make_unique<QWidget>();
    window->setObjectName(QStringLiteral("page"));
    window->resize(400, 300);
    auto *layout = new QVBoxLayout(window.get());
    auto *title = new QLabel(QStringLiteral("Devices"), window.get());
    title->setObjectName(QStringLiteral("title"));
    layout->addWidget(title);
    video = new QWidget(window.get());
    video->setObjectName(QStringLiteral("video"));
    // Gives the widget an X window of its own, whose id NativeFill needs as parent.
    video->setAttribute(Qt::WA_NativeWindow);
    video->setMinimumSize(160, 120);
    layout->addWidget(video);
    auto *gone = new QLabel(QStringLiteral("hidden"), window.get());
    gone->setObjectName(QStringLiteral("gone"));
    gone->hide();
    auto *flat = new QWidget(window.get());
    flat->setObjectName(QStringLiteral("flat"));
    // Visible but without area, which keeps the zero-sized fault apart from the hidden one.
    flat->setFixedHeight(0);
    layout->addWidget(flat);
    return window;
}

TEST(PageShot, GrabsNativeVideoListsVisibleWidgetsAndTellsWhatIsWrong)
{
    QWidget *video = nullptr;
    std::unique_ptr<QWidget> window = pageWindow(video);
    window->show();
    ASSERT_TRUE(waitUntil(
        [&] { return window->isVisible() && video->windowHandle() && video->windowHandle()->isExposed(); }));
    NativeFill fill(video->winId(), video->size());
    ASSERT_TRUE(fill.valid());

    const PageShot shot = PageShot::take(window.get());
    const QRect videoRect(video->mapToGlobal(QPoint(0, 0)), video->size());
    // Cuts 4 pixels off every side, so 160x120 would become 152x112 and the edges do not count.
    const QImage videoArea = shot.region(videoRect.adjusted(4, 4, -4, -4));
    ASSERT_FALSE(videoArea.isNull());
    // pixel() returns alpha in the top byte; the mask leaves the 24 colour bits.
    EXPECT_EQ(videoArea.pixel(videoArea.width() / 2, videoArea.height() / 2) & 0xffffff, kVideoColour)
        << "the native window's picture is in the grab";

    struct Case
    {
        const char *why;
        QStringList expected;
        QStringList faults;
    };
    // Only the object at fault may be named: title and video are in these lists too and must add
    // nothing.
    const Case cases[] = {
        {"all shown", {"page", "title", "video"}, {}},
        {"a hidden object", {"title", "gone"}, {"gone: hidden"}},
        {"a zero-sized object", {"flat"}, {"flat: zero-sized"}},
        {"an object the window lacks", {"video", "absent"}, {"absent: missing"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(shot.faults(c.expected), c.faults);
    }

    QTemporaryDir dir;
    // Neither shots nor page exists yet, so check() has to create both levels.
    const QString folder = dir.filePath(QStringLiteral("shots/page"));
    EXPECT_EQ(shot.check(folder, QStringLiteral("devices"), {"title"}), QStringList());
    EXPECT_FALSE(QImage(folder + QStringLiteral("/devices.png")).isNull());
    QFile json(folder + QStringLiteral("/devices.json"));
    ASSERT_TRUE(json.open(QIODevice::ReadOnly));
    const QJsonArray listed = QJsonDocument::fromJson(json.readAll()).object().value("widgets").toArray();
    QStringList names;
    for (const QJsonValue &entry : listed) {
        const QJsonObject o = entry.toObject();
        names << o.value("objectName").toString();
        if (o.value("objectName") == "video") {
            EXPECT_EQ(o.value("className").toString(), QStringLiteral("QWidget"));
            EXPECT_EQ(QRect(o.value("x").toInt(), o.value("y").toInt(), o.value("width").toInt(),
                            o.value("height").toInt()),
                      videoRect);
        }
    }
    // The geometry checks in the loop run only if an entry named video turns up, so its presence
    // is asserted here.
    EXPECT_TRUE(names.contains("video") && names.contains("title")) << names.join(',').toStdString();
    EXPECT_FALSE(names.contains("gone")) << "hidden widgets are not listed";
}

TEST(PageShot, ABlankWindowFailsAndAFolderThatCannotBeMadeIsAFault)
{
    QWidget window;
    window.setObjectName(QStringLiteral("blank"));
    window.setAutoFillBackground(true);
    window.setPalette(QPalette(QColor(Qt::darkGray)));
    window.resize(200, 100);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
    const PageShot shot = PageShot::take(&window);
    // The window itself is the expected object and is visible, so blankness is the one fault left.
    const QStringList faults = shot.faults({"blank"});
    ASSERT_EQ(faults.size(), 1) << faults.join(';').toStdString();
    EXPECT_TRUE(faults.first().startsWith(QStringLiteral("blank picture"))) << faults.first().toStdString();

    QTemporaryDir dir;
    // A regular file takes the place of a parent directory, so file/below cannot be created.
    QFile file(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_TRUE(shot.check(dir.filePath(QStringLiteral("file/below")), QStringLiteral("x"), {})
                    .first()
                    .startsWith(QStringLiteral("not saved")));
}

} // namespace
