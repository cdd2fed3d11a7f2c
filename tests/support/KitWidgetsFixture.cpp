/*
 * Sets up the process-wide state that the kit's widgets work with, and takes it back after each
 * test. SetUp writes a string table into the temporary folder and loads it, then makes the style
 * sheet and the message helper and registers plain pointers to them; TearDown unregisters them
 * before it frees them. The free functions read pixels from a widget's grab and run the event loop
 * up to a deadline.
 */
#include "support/KitWidgetsFixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTest>

#include "widgets/CXmlLanguage.h"
#include "settings/KXAppSettings.h"
#include "widgets/KXFileRevealer.h"
#include "widgets/KXKitServices.h"
#include "kxcommon/TimeScale.h"

namespace kxtest {

namespace {
// The flags that setStyleFlags clears. A flag it is asked to set but that is not listed here would
// stay set for the next test.
constexpr int kStyleFlags[] = {KXAppSettings::customerCrimsonStyle, KXAppSettings::customerBlackRedStyle1,
                               KXAppSettings::customerBlackRedStyle2, KXAppSettings::customerGreenStyle,
                               KXAppSettings::customerDarkStyle};
// Text ids run from 0 to 1242, so the last text is T1242.
constexpr int kTableSize = 1243;
} // namespace

void KitWidgetsTest::SetUp()
{
    ASSERT_TRUE(m_dir.isValid());
    QByteArray xml("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<strings>\n");
    for (int id = 0; id < kTableSize; ++id)
        xml += "<string>T" + QByteArray::number(id) + "</string>\n";
    xml += "</strings>\n";
    const QString table = m_dir.filePath(QStringLiteral("T.xml"));
    QFile file(table);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(xml);
    // Closed before the load, so that the buffered text is in the file when its path is handed on.
    file.close();
    InitXmlLanguage(table);

    setStyleFlags({});
    kxcommon::setTimeScaleDivisor(kTimeScale);
    m_styleSheet = std::make_unique<KXStyleSheet>();
    m_msg = std::make_unique<Model_MsgHelper>();
    KXKitServices::setWidgetStyleSheet(m_styleSheet.get());
    KXKitServices::setMsgHelper(m_msg.get());
    KXFileRevealer::setRevealer([this](const QString &path) { m_revealed << path; });
    KXFileRevealer::setOpener([this](const QString &path) { m_opened << path; });
}

void KitWidgetsTest::TearDown()
{
    // Both callbacks capture this fixture, so they must be gone before it is.
    KXFileRevealer::setRevealer(nullptr);
    KXFileRevealer::setOpener(nullptr);
    // Unregistered before the resets below: no registered pointer may outlive its object.
    KXKitServices::setMsgHelper(nullptr);
    KXKitServices::setWidgetStyleSheet(nullptr);
    m_msg.reset();
    m_styleSheet.reset();
    // Carries out pending deleteLater calls now, while the string table and the flags are still
    // those of the test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    kxcommon::setTimeScaleDivisor(1);
    setStyleFlags({});
    UnInitXmlLanguage();
}

void KitWidgetsTest::setStyleFlags(std::initializer_list<int> flags)
{
    // Cleared first, so that the flags of an earlier call do not add up with these.
    for (int f : kStyleFlags)
        KXAppSettings::instance()->setFlag(f, false);
    for (int f : flags)
        KXAppSettings::instance()->setFlag(f, true);
}

QString KitWidgetsTest::strip(const QList<QColor> &colours, int tile, bool horizontal)
{
    const int n = colours.size();
    // Three colours with tile 10 give an image of 30 x 10, or of 10 x 30 when stacked.
    QImage image(horizontal ? QSize(n * tile, tile) : QSize(tile, n * tile), QImage::Format_RGB32);
    QPainter painter(&image);
    for (int i = 0; i < n; ++i)
        painter.fillRect(horizontal ? QRect(i * tile, 0, tile, tile) : QRect(0, i * tile, tile, tile), colours[i]);
    painter.end();
    // The counter lives as long as the process, so each call writes a file of its own and no
    // earlier strip is overwritten.
    static int serial = 0;
    const QString path = m_dir.filePath(QStringLiteral("strip%1.png").arg(++serial));
    EXPECT_TRUE(image.save(path));
    return path;
}

QString KitWidgetsTest::picture(const QColor &colour, int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    static int serial = 0;
    const QString path = m_dir.filePath(QStringLiteral("picture%1.png").arg(++serial));
    EXPECT_TRUE(image.save(path));
    return path;
}

QColor pixelAt(QWidget *widget, int x, int y)
{
    return widget->grab().toImage().pixelColor(x, y);
}

QColor centreOf(QWidget *widget)
{
    // The halves are rounded down: a widget 101 px wide is read at column 50.
    return pixelAt(widget, widget->width() / 2, widget->height() / 2);
}

bool waitUntil(const std::function<bool()> &pred, int deadlineMs)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!pred()) {
        if (elapsed.elapsed() > deadlineMs)
            return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // processEvents alone does not carry out deleteLater, so a predicate that waits for a
        // widget to vanish needs this call.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::qSleep(2);
    }
    return true;
}

} // namespace kxtest
