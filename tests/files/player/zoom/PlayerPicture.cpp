/*
 * Fixture that shows the player page with a surface of fixed size, records still pictures for it,
 * and compares what the X server shows with an expected image. A test usually makes a file with
 * recording(), opens it with plays() and waits for its picture with shows(). As a recording
 * repeats one frame, the comparison does not depend on the moment of the grab. Pointer actions
 * finish only when the surface's event filter has counted a release, so the page has received the
 * input before the test goes on.
 */
#include "PlayerPicture.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include "playback/Widget_Video.h"
#include "settings/KXAppSettings.h"
#include "support/EventSink.h"
#include "support/Pictures.h"
#include "ui_Widget_Menu_OpenVideo.h"

namespace kxfiles_player_test {
namespace {

// Serves as both the frames per second and the key frame distance in recording(). A source running
// at another rate would not give the number of seconds asked for.
constexpr int kFps = 25;

/** Runs a tool to its end; empty when it did well, else what it said. */
QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    // After a kill the process is waited for once more, so that the QProcess is not destroyed
    // while its program still runs.
    if (!process.waitForFinished(kWaitMs)) {
        process.kill();
        process.waitForFinished(5000);
        return program + QStringLiteral(" did not end");
    }
    // The exit code means something only after a normal exit, so a crashed tool is told apart by
    // its status.
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return QString();
    // One arg() call with three strings fills the places in a single pass, so a percent sign in
    // the arguments is not taken for a placeholder.
    return QStringLiteral("%1 %2: %3")
        .arg(QFileInfo(program).fileName(), arguments.join(QLatin1Char(' ')),
             QString::fromLocal8Bit(process.readAllStandardError()).trimmed());
}

} // namespace

void PlayerPicture::SetUp()
{
    ASSERT_TRUE(m_folder.isValid());
    // The fisheye button is there only with the company's fisheye function, read when the page is built.
    KXAppSettings::instance()->setFlag(KXAppSettings::fisheyeFunction, true);
    m_page = std::make_unique<Widget_Menu_OpenVideo>();
    // A fixed size keeps the layout from stretching the surface, so grabs have the size of the
    // expected pictures and surface points stay the same from run to run.
    surface()->setFixedSize(surfaceSize());
    surface()->installEventFilter(&m_releases);
    m_page->move(0, 0);
    m_page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_page.get()));
    // The layout may apply the size only after the window is exposed. A grab or pointer position
    // taken earlier could belong to the old geometry.
    ASSERT_TRUE(kxdev_test::waitFor([&] { return surface()->size() == surfaceSize(); }));
}

// Runs even when SetUp() stopped at a failed assertion, so m_page may be null here. The setting is
// shared by the whole process and is put to false whatever it was before.
void PlayerPicture::TearDown()
{
    m_pointer.stop();
    m_page.reset();
    KXAppSettings::instance()->setFlag(KXAppSettings::fisheyeFunction, false);
}

QWidget *PlayerPicture::surface() const
{
    return m_page->form()->widget;
}

// Works in two steps: ffmpeg encodes the raw H.264 stream, then kxplay-tool records that stream
// into the file at name. With 120 seconds the stream has 120 * 25 = 3000 frames. A failure is
// added to the test without ending it, so the caller must check for an empty path.
QString PlayerPicture::recording(const QString &name, const QString &source, int seconds, bool fisheye,
                                 QString *stream)
{
    const QDir dir(m_folder.path());
    // "fisheye.rf" gets its stream in "fisheye.h264". Names that differ only in their extension
    // share that file, and the later call overwrites it.
    const QString h264 = dir.filePath(QFileInfo(name).completeBaseName() + QStringLiteral(".h264"));
    const QString path = dir.filePath(name);
    // The picture's first frame repeated: no B frames, a key frame a second.
    QString why = run(QStringLiteral("ffmpeg"), {QStringLiteral("-nostdin"),
                                                 QStringLiteral("-v"),
                                                 QStringLiteral("error"),
                                                 QStringLiteral("-y"),
                                                 QStringLiteral("-f"),
                                                 QStringLiteral("lavfi"),
                                                 QStringLiteral("-i"),
                                                 source,
                                                 QStringLiteral("-vf"),
                                                 QStringLiteral("loop=loop=-1:size=1:start=0"),
                                                 QStringLiteral("-frames:v"),
                                                 QString::number(seconds * kFps),
                                                 QStringLiteral("-c:v"),
                                                 QStringLiteral("libx264"),
                                                 QStringLiteral("-preset"),
                                                 QStringLiteral("ultrafast"),
                                                 QStringLiteral("-bf"),
                                                 QStringLiteral("0"),
                                                 QStringLiteral("-g"),
                                                 QString::number(kFps),
                                                 QStringLiteral("-pix_fmt"),
                                                 QStringLiteral("yuv420p"),
                                                 QStringLiteral("-f"),
                                                 QStringLiteral("h264"),
                                                 h264});
    // The recorder runs only on a stream ffmpeg has finished; otherwise why keeps ffmpeg's own
    // message.
    if (why.isEmpty()) {
        QStringList arguments{QStringLiteral("record"), QStringLiteral("--codec"), QStringLiteral("h264")};
        if (fisheye)
            arguments << QStringLiteral("--fisheye-frames");
        why = run(QStringLiteral(KXPLAY_TOOL), arguments << h264 << path);
    }
    if (!why.isEmpty()) {
        ADD_FAILURE() << why.toStdString();
        return QString();
    }
    // Set only on success; after a failure the caller's string is as it was.
    if (stream)
        *stream = h264;
    return path;
}

// True means the page has a play session, not that a picture has been drawn. Use shows() for that.
bool PlayerPicture::plays(const QString &path)
{
    m_page->setFileName(path);
    return kxdev_test::waitFor([&] { return m_page->playId() != nullptr; }, kWaitMs);
}

QImage PlayerPicture::grab() const
{
    return kxdev_test::grabWindow(surface());
}

// *best is the highest PSNR of all grabs, so one good grab is enough, and after a timeout it tells
// how near the surface came. A null picture fails at once with *best at 0.
bool PlayerPicture::shows(const QImage &picture, double *best)
{
    *best = 0;
    if (picture.isNull())
        return false;
    return kxdev_test::waitFor(
        [&] {
            *best = std::max(*best, kxdev_test::psnr(grab(), picture));
            return *best >= kSamePicture;
        },
        kWaitMs);
}

// Has a bar of its own, a PSNR below 20 dB, and ends at the first grab under it. A picture that
// has changed only a little does not count as gone.
bool PlayerPicture::leaves(const QImage &picture)
{
    return kxdev_test::waitFor([&] { return kxdev_test::psnr(grab(), picture) < 20; }, kWaitMs);
}

bool PlayerPicture::clickOn(QPoint surfacePoint)
{
    // Read before the click, since the release may arrive while the pointer tool is still running.
    const int before = m_releases.count;
    return m_pointer.clickAt(surface()->mapToGlobal(surfacePoint)) &&
           kxdev_test::waitFor([&] { return m_releases.count > before; });
}

// The whole gesture is one xdotool command, so its steps keep their order, and the pauses give the
// page time to see the pointer arrive before the press and before the release. Qt sends the
// release to the widget that took the press, so it is counted even when to lies outside the
// surface.
bool PlayerPicture::drag(QPoint from, QPoint to)
{
    const int before = m_releases.count;
    const QPoint a = surface()->mapToGlobal(from);
    const QPoint b = surface()->mapToGlobal(to);
    const bool dragged = m_pointer.xdotool(
        {QStringLiteral("mousemove"), QString::number(a.x()), QString::number(a.y()), QStringLiteral("sleep"),
         QStringLiteral("0.2"), QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("mousemove"),
         QString::number(b.x()), QString::number(b.y()), QStringLiteral("sleep"), QStringLiteral("0.2"),
         QStringLiteral("mouseup"), QStringLiteral("1")});
    return dragged && kxdev_test::waitFor([&] { return m_releases.count > before; });
}

} // namespace kxfiles_player_test
