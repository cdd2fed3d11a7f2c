/*
 * Makes the media files the player tests open, all inside one temporary folder, and returns their
 * paths. Minute recordings come from a RecordDay and are kept per format, while copies, cuts,
 * head-only files and tone files are written afresh on each call. The writers first pass their
 * name through target(), which makes the folders and clears the place. Failure is reported by an
 * empty path or an invalid RecordFile, with the reason in m_error. A later success does not clear
 * that reason, so look at the return value first.
 */
#include "PlayerFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <exception>

#include "MediaFixtures.h"
#include "RecordHelpers.h"

namespace kxfiles_test {

using kxlocalplayback_test::RecordDay;
using kxlocalplayback_test::RecordFileOptions;

namespace {

constexpr quint64 kChannel = 7;

} // namespace

PlayerFiles::PlayerFiles()
{
    // Without a folder m_day stays null, which is why minute() tests the pointer before asking
    // isValid().
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return;
    }
    m_day = std::make_unique<RecordDay>();
    if (!m_day->isValid())
        m_error = m_day->lastError();
}

PlayerFiles::~PlayerFiles() = default;

QDateTime PlayerFiles::begin()
{
    return QDateTime(QDate(2026, 5, 3), QTime(10, 20, 0));
}

RecordFile PlayerFiles::minute(RecordFormat format)
{
    // The map is keyed by the format's integer value, and only valid files get in. After a failed
    // conversion the next call for that format therefore tries again.
    const auto known = m_minutes.constFind(int(format));
    if (known != m_minutes.constEnd())
        return *known;
    // m_error still holds the constructor's reason here, unless a later failure has replaced it.
    if (!m_day || !m_day->isValid())
        return RecordFile();
    RecordFileOptions options;
    options.size = QSize(kSourceWidth, kSourceHeight);
    options.indexed = false;
    const RecordFile made = m_day->addFile(kChannel, begin(), kMinuteSeconds, format, options);
    if (!made.isValid()) {
        m_error = m_day->lastError();
        return made;
    }
    m_minutes.insert(int(format), made);
    return made;
}

// Turns a name into a free path under the folder: "a/b.mp4" makes folder a and removes an old
// b.mp4. The old file has to go because QFile::copy refuses to overwrite. It also means a source
// handed to copy() or cut() must not be the file that name stands for, since it would be gone
// before it is read.
QString PlayerFiles::target(const QString &name)
{
    const QString path = m_dir.filePath(name);
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        m_error = QStringLiteral("the folder of %1 was not made").arg(path);
        return QString();
    }
    QFile::remove(path);
    return path;
}

QString PlayerFiles::copy(const QString &source, const QString &name)
{
    const QString path = target(name);
    if (path.isEmpty() || !QFile::copy(source, path)) {
        m_error = QStringLiteral("%1 was not copied to %2").arg(source, name);
        return QString();
    }
    return path;
}

QString PlayerFiles::cut(const QString &source, const QString &name, qint64 bytes)
{
    QFile in(source);
    const QString path = target(name);
    QFile out(path);
    // The empty path is tested first, so nothing is opened without a name. read() returns fewer
    // bytes when source is shorter than asked, so cutting 1000 bytes from a file of 600 fails
    // instead of giving a full copy.
    if (path.isEmpty() || !in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly) ||
        out.write(in.read(bytes)) != bytes) {
        m_error = QStringLiteral("%1 bytes of %2 were not written to %3").arg(bytes).arg(source, name);
        return QString();
    }
    return path;
}

QString PlayerFiles::withHead(const QString &name, const QByteArray &head, qint64 size)
{
    QByteArray bytes = head;
    // A head of 16 bytes with size 1000 gets 984 zero bytes. A head already that long is written
    // whole, never cut.
    if (size > bytes.size())
        bytes.append(QByteArray(int(size - bytes.size()), '\0'));
    const QString path = target(name);
    QFile out(path);
    if (path.isEmpty() || !out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()) {
        m_error = QStringLiteral("%1 was not written").arg(name);
        return QString();
    }
    return path;
}

QString PlayerFiles::toneFile(const QString &name, int seconds)
{
    const QString path = target(name);
    // Named by its length, so calls with the same number of seconds write the same raw sound file
    // again, which -y allows. At 8000 one-byte samples a second, 2 seconds make 16000 bytes.
    const QString tone = m_dir.filePath(QStringLiteral("tone-%1s.alaw").arg(seconds));
    if (path.isEmpty())
        return QString();
    const int made = QProcess::execute(
        QStringLiteral("ffmpeg"),
        {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
         QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
         QStringLiteral("sine=frequency=%1:sample_rate=8000:duration=%2").arg(kToneHz).arg(seconds),
         QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-c:a"), QStringLiteral("pcm_alaw"),
         QStringLiteral("-f"), QStringLiteral("alaw"), tone});
    if (made != 0) {
        m_error = QStringLiteral("ffmpeg did not make the tone of %1").arg(name);
        return QString();
    }
    // The kxtest helpers may throw, and an exception must not escape into the test, so its text
    // becomes m_error like the other failures.
    try {
        kxtest::StreamSpec spec;
        spec.seconds = seconds;
        const std::vector<kxtest::Frame> video = kxtest::cutVideo(kxtest::elementaryStream(spec), spec.codec,
                                                                  KX_ENC_H264, spec.width, spec.height);
        const std::vector<kxtest::Frame> frames =
            kxtest::interleave(video, kxtest::cutAlaw(tone.toStdString()));
        const std::vector<int> written = kxtest::writeRecord(path.toStdString(), frames);
        // The writer gives one result per frame, 0 for success. The count is compared too, because
        // a list that ended early could hold nothing but zeros.
        if (written.size() != frames.size() ||
            std::any_of(written.begin(), written.end(), [](int result) { return result != 0; })) {
            m_error = QStringLiteral("the writer refused frames of %1").arg(name);
            return QString();
        }
    } catch (const std::exception &failure) {
        m_error = QString::fromStdString(failure.what());
        return QString();
    }
    return path;
}

QImage PlayerFiles::reference(const RecordFile &file, double seconds, const QSize &size)
{
    const QString source = file.format == RecordFormat::Private ? file.stream : file.path;
    return RecordDay::referenceFrame(source, seconds,
                                     size.isValid() ? size : QSize(kSourceWidth, kSourceHeight));
}

} // namespace kxfiles_test
