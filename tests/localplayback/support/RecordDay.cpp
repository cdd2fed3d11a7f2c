/*
 * Makes playable record files with known pictures and times, and the database rows that index
 * them, in a temporary folder. addFile leads the way: ffmpeg encodes a test pattern, the
 * KXPLAY_TOOL program turns it into a record file, a copy goes into the day's folder, its times
 * are read back and compared, and the row is written and checked. Streams and record files are
 * cached for the whole process under names built from their parameters, so a repeated request
 * costs a copy. Failures come back as empty results; except in referenceFrame, the reason is left
 * in m_error. The constructor redirects the database and the destructor undoes it, so users of the
 * database have to be finished by then.
 */
#include "RecordDay.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <memory>

#include "devices/kxChannelData.h"
#include "localrecord/KXLocalRecordFileInfoTable.h"
#include "localrecord/KXLocalRecordFileInfosMng.h"
#include "localrecord/KXLocalRecordSearchEvent.h"
#include "localrecord/repairRecFile.h"
#include "settings/DataBaseWrap.h"
#include "settings/kxDataBase.h"

namespace kxlocalplayback_test {
namespace {

constexpr int kFps = 25;
// 1000000 / 25 is exactly 40000; a rate that does not divide a million would make the computed end
// times drift.
constexpr qint64 kFrameUs = 1000000 / kFps;
constexpr int kToolWaitMs = 600000; // a long 1080p pattern on a loaded machine

/** Runs a program to its end; false, with the reason in *why, when it fails. */
bool runTool(const QString &program, const QStringList &args, QString *why, QByteArray *out = nullptr)
{
    QProcess process;
    process.start(program, args);
    // This is false on a timeout and also when the program could not be started; the reason may
    // then have no error text after the colon.
    const bool ended = process.waitForFinished(kToolWaitMs);
    if (ended && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0) {
        if (out)
            *out = process.readAllStandardOutput();
        return true;
    }
    if (!ended)
        process.kill();
    *why = QStringLiteral("%1 %2 failed: %3")
               .arg(QFileInfo(program).fileName(), args.join(QLatin1Char(' ')),
                    QString::fromLocal8Bit(process.readAllStandardError()).trimmed());
    return false;
}

/** The process's cache of streams and record files; made on first use, removed at exit. */
QString cacheFolder()
{
    static const std::unique_ptr<QTemporaryDir> dir = std::make_unique<QTemporaryDir>();
    return dir->isValid() ? dir->path() : QString();
}

} // namespace

void DaySearchAnswers::customEvent(QEvent *event)
{
    // Custom events of other classes fail the cast and are ignored. The records are filed under
    // m_nValue1, which keeps answers with different values apart.
    if (auto *answer = dynamic_cast<KXLocalRecordSearchEvent *>(event))
        rows.insert(answer->m_nValue1, answer->records);
}

// m_valid is set last, so after any failure the destructor leaves the database alone and addFile
// refuses to work.
RecordDay::RecordDay()
{
    if (!m_dir.isValid()) {
        fail(QStringLiteral("no temporary folder"));
        return;
    }
    m_dbFile = m_dir.filePath(QStringLiteral("kxclient.db"));
    if (!QFile::copy(QStringLiteral(KX_DEFAULT_DB), m_dbFile)) {
        fail(QStringLiteral("the shipped database %1 was not copied").arg(QStringLiteral(KX_DEFAULT_DB)));
        return;
    }
    // QFile::copy takes over the source's permissions, and a shipped file that is read-only would
    // give a copy that cannot be written.
    QFile::setPermissions(m_dbFile, QFile::ReadOwner | QFile::WriteOwner);
    m_records = m_dir.filePath(QStringLiteral("rec"));
    if (!QDir().mkpath(m_records)) {
        fail(QStringLiteral("the record folder was not made"));
        return;
    }
    kxDataBase::setDatabaseFile(m_dbFile);
    m_valid = true;
}

// The database is let go before its path is cleared, and events still queued are delivered at the
// end. The temporary folder is a member, so it is removed only after this body, when the file is
// no longer in use here.
RecordDay::~RecordDay()
{
    if (!m_valid)
        return;
    DataBaseWrap::releaseDbWrap();
    kxDataBase::setDatabaseFile(QString());
    QCoreApplication::sendPostedEvents();
}

bool RecordDay::fail(const QString &why)
{
    m_error = why;
    return false;
}

QString RecordDay::extension(RecordFormat format)
{
    switch (format) {
    case RecordFormat::Mp4:
        return QStringLiteral(".mp4");
    case RecordFormat::Avi:
        return QStringLiteral(".avi");
    case RecordFormat::Private:
        break;
    }
    // Private ends up here, as would a format added to the enum without a case of its own.
    return QStringLiteral(".rf");
}

QString RecordDay::makeStream(int frames, const RecordFileOptions &options)
{
    const QString cache = cacheFolder();
    if (cache.isEmpty()) {
        fail(QStringLiteral("no cache folder"));
        return QString();
    }
    // The name is the cache key: 501 frames of 640x360 with key interval 25 and hue 0 give
    // pattern_640x360_501f_g25_h0.h264. An option that changes the picture or the coding has to be
    // part of it, or a stream made with other settings would be returned. The indexed and timed
    // options concern only the row and are left out.
    const QString path = QStringLiteral("%1/pattern_%2x%3_%4f_g%5_h%6.h264")
                             .arg(cache)
                             .arg(options.size.width())
                             .arg(options.size.height())
                             .arg(frames)
                             .arg(options.keyIntervalFrames)
                             .arg(options.hueDegrees);
    if (QFileInfo::exists(path))
        return path;
    QString filter = QStringLiteral("testsrc2=size=%1x%2:rate=%3")
                         .arg(options.size.width())
                         .arg(options.size.height())
                         .arg(kFps);
    if (options.hueDegrees != 0)
        filter += QStringLiteral(",hue=h=%1").arg(options.hueDegrees);
    // Written beside and renamed, so that a failed run leaves nothing the cache would take for a stream.
    const QString part = path + QStringLiteral(".part");
    // The output format is named explicitly because the .part extension tells ffmpeg nothing, and
    // -y replaces an unfinished file left behind. Without B-frames (-bf 0) the frames are stored
    // in the order they are shown.
    const QStringList args{QStringLiteral("-v"),
                           QStringLiteral("error"),
                           QStringLiteral("-y"),
                           QStringLiteral("-f"),
                           QStringLiteral("lavfi"),
                           QStringLiteral("-i"),
                           filter,
                           QStringLiteral("-frames:v"),
                           QString::number(frames),
                           QStringLiteral("-c:v"),
                           QStringLiteral("libx264"),
                           QStringLiteral("-preset"),
                           QStringLiteral("ultrafast"),
                           QStringLiteral("-g"),
                           QString::number(options.keyIntervalFrames),
                           QStringLiteral("-bf"),
                           QStringLiteral("0"),
                           QStringLiteral("-pix_fmt"),
                           QStringLiteral("yuv420p"),
                           QStringLiteral("-f"),
                           QStringLiteral("h264"),
                           part};
    if (!runTool(QStringLiteral("ffmpeg"), args, &m_error) || !QFile::rename(part, path)) {
        QFile::remove(part);
        // An empty text means that ffmpeg succeeded and the rename failed, since runTool sets a
        // reason itself. This relies on addFile having cleared m_error.
        if (m_error.isEmpty())
            fail(QStringLiteral("the stream %1 was not kept").arg(path));
        return QString();
    }
    return path;
}

// The MP4 file is made first whatever the format, and the others are converted from it. It stays
// in the cache, so asking later for another format with the same stream and begin needs only the
// conversion.
QString RecordDay::makeRecordFile(const QString &stream, quint64 beginUs, RecordFormat format)
{
    const QString base =
        QStringLiteral("%1_%2").arg(stream.left(stream.lastIndexOf(QLatin1Char('.')))).arg(beginUs);
    const QString mp4 = base + extension(RecordFormat::Mp4);
    const QString target = base + extension(format);
    if (QFileInfo::exists(target))
        return target;
    const QString tool = QStringLiteral(KXPLAY_TOOL);
    const QString part = base + QStringLiteral(".part.mp4");
    if (!QFileInfo::exists(mp4)) {
        if (!runTool(tool,
                     {QStringLiteral("record"), QStringLiteral("--codec"), QStringLiteral("h264"),
                      QStringLiteral("--start-time"), QString::number(beginUs), stream, part},
                     &m_error) ||
            !QFile::rename(part, mp4)) {
            QFile::remove(part);
            if (m_error.isEmpty())
                fail(QStringLiteral("the record file %1 was not kept").arg(mp4));
            return QString();
        }
    }
    if (format == RecordFormat::Mp4)
        return mp4;
    // The converter picks the format by the extension, so the unfinished file has the target's.
    const QString converted = base + QStringLiteral(".part") + extension(format);
    if (!runTool(tool, {QStringLiteral("convert"), mp4, converted}, &m_error) ||
        !QFile::rename(converted, target)) {
        QFile::remove(converted);
        if (m_error.isEmpty())
            fail(QStringLiteral("the record file %1 was not kept").arg(target));
        return QString();
    }
    return target;
}

// Each early return gives back made as it was constructed, with the reason in m_error; its fields
// are filled only after all checks have passed.
RecordFile RecordDay::addFile(quint64 channelId, const QDateTime &begin, int seconds, RecordFormat format,
                              const RecordFileOptions &options)
{
    m_error.clear();
    RecordFile made;
    if (!m_valid) {
        fail(QStringLiteral("the record day was not set up"));
        return made;
    }
    if (!begin.isValid() || begin.time().msec() != 0 || seconds <= 0) {
        fail(QStringLiteral("a file begins on a whole second and lasts at least one"));
        return made;
    }
    const QDateTime localBegin = begin.toLocalTime();
    // One frame more than the seconds hold: the last frame lies on a whole second, where the player's
    // end time and the index's rounding agree.
    const int frames = seconds * kFps + 1;
    const quint64 beginUs = quint64(localBegin.toMSecsSinceEpoch()) * 1000;
    // For 20 seconds there are 501 frames, and the last begins 500 * 40000 us = 20 s after
    // beginUs, which is the expectedEnd compared below.
    const quint64 endUs = beginUs + quint64(frames - 1) * kFrameUs;

    const QString stream = makeStream(frames, options);
    const QString source = stream.isEmpty() ? QString() : makeRecordFile(stream, beginUs, format);
    if (source.isEmpty())
        return made;

    // Where and how the recorder names it: the local day's folder, "<channel>_<name>_<begin>".
    const QString folder = m_records + QLatin1Char('/') + localBegin.toString(QStringLiteral("yyyyMMdd"));
    // The marker %2 stands twice and one arg fills both: channel 7 at 04:00:00 gives a name that
    // starts with 7_ch7_ and ends in 040000 and the extension. The same channel, second and format
    // again would give the same path, which is refused below.
    const QString path = QStringLiteral("%1/%2_ch%2_%3%4")
                             .arg(folder)
                             .arg(channelId)
                             .arg(localBegin.toString(QStringLiteral("yyyyMMddhhmmss")), extension(format));
    if (!QDir().mkpath(folder) || QFileInfo::exists(path) || !QFile::copy(source, path)) {
        fail(
            QStringLiteral("%1 was not made (it exists already, or the folder cannot be written)").arg(path));
        return made;
    }

    QDateTime readBegin, readEnd;
    if (!repairRecFile::readFileTimes(path, &readBegin, &readEnd)) {
        fail(QStringLiteral("the player does not read the times of %1").arg(path));
        return made;
    }
    const QDateTime expectedEnd = localBegin.addSecs(seconds);
    // Both ends have to match exactly, so a wrong start time or frame count shows up here and not
    // later in a page test.
    if (readBegin != localBegin || readEnd != expectedEnd) {
        fail(QStringLiteral("the player reads %1 .. %2 from %3, recorded as %4 .. %5")
                 .arg(readBegin.toString(Qt::ISODate), readEnd.toString(Qt::ISODate), path,
                      localBegin.toString(Qt::ISODate), expectedEnd.toString(Qt::ISODate)));
        return made;
    }

    KXLocalRecordFileInfo row;
    if (options.indexed) {
        // As the recorder does it: the row when the file opens, its times when it closes.
        KXLocalRecordFileInfosMng files;
        row.ChannelId = channelId;
        row.filePath = path;
        row.SaveTime = localBegin;
        // The insertion has to leave the new row's ID in row, because the read-back below looks it
        // up by that.
        if (!files.addRecordFile(row)) {
            fail(QStringLiteral("the row of %1 was not inserted").arg(path));
            return made;
        }
        // Without timed the row keeps no times from here, like that of a record file still being
        // written. The temporary channel carries nothing but the ID.
        if (options.timed) {
            kxChannelData channel;
            channel.setID(channelId);
            files.updateVideoTimes(&channel, beginUs, endUs);
        }
        const QString table = KXLocalRecordFileInfoTable::getTableName(path);
        // Reading into row replaces the values set above, so made.row holds what the database has
        // stored.
        if (!KXLocalRecordFileInfoTable().getRecordFileByID(table, row.ID, row)) {
            fail(QStringLiteral("the row of %1 does not read back from %2").arg(path, table));
            return made;
        }
        if (options.timed && (row.StartTime != readBegin || row.EndTime != readEnd)) {
            fail(QStringLiteral("the row of %1 holds %2 .. %3")
                     .arg(path, row.StartTime.toString(Qt::ISODate), row.EndTime.toString(Qt::ISODate)));
            return made;
        }
    }

    made.path = path;
    made.stream = stream;
    made.format = format;
    made.begin = readBegin;
    made.end = readEnd;
    made.frames = frames;
    made.row = row;
    return made;
}

// The result maps each channel ID to its files in order of time. If one file fails the whole
// result is empty, though files made before it stay on disk and in the index.
ChannelFiles RecordDay::threeChannelDay(const QDate &day, const QList<quint64> &channelIds)
{
    ChannelFiles files;
    if (channelIds.size() != 3) {
        fail(QStringLiteral("three channels are needed"));
        return files;
    }
    struct Planned
    {
        int channel; // index into channelIds
        QTime begin; // the first file's; a later one follows the previous one's end after gapSeconds
        int gapSeconds;
        int seconds;
        RecordFormat format;
    };
    // The first channel records 04:00:00 to 04:00:20 and, 600 s later, 04:10:20 to 04:10:35. The
    // second runs 04:00:05 to 04:00:21 and the third 04:00:10 to 04:00:34, so all three overlap
    // from 04:00:10 to 04:00:20.
    const Planned plan[] = {
        {0, QTime(4, 0, 0), 0, 20, RecordFormat::Mp4},
        {0, QTime(), 600, 15, RecordFormat::Mp4},
        {1, QTime(4, 0, 5), 0, 16, RecordFormat::Private},
        {2, QTime(4, 0, 10), 0, 24, RecordFormat::Avi},
    };
    for (const Planned &p : plan) {
        const quint64 id = channelIds.at(p.channel);
        RecordFileOptions options;
        // Hues of 0, 120 and 240 degrees let a picture show which channel it came from.
        options.hueDegrees = 120 * p.channel;
        // An invalid time means "after the previous file", so the first entry of a channel must
        // have a valid one: last() on an empty list is not allowed.
        const QDateTime begin =
            p.begin.isValid() ? QDateTime(day, p.begin) : files.value(id).last().end.addSecs(p.gapSeconds);
        const RecordFile file = addFile(id, begin, p.seconds, p.format, options);
        if (!file.isValid())
            return ChannelFiles();
        files[id].append(file);
    }
    return files;
}

QImage RecordDay::referenceFrame(const QString &path, double secondsFromBegin, const QSize &size)
{
    // Picks the frame by its number: 2.0 s gives frame 50, and 1.5 s gives 37.5, rounded to 38.
    // The backslash keeps ffmpeg from reading the comma as the start of another filter.
    QString filter = QStringLiteral("select=eq(n\\,%1)").arg(qRound(secondsFromBegin * kFps));
    if (size.isValid())
        filter += QStringLiteral(",scale=%1:%2:flags=bicubic+full_chroma_int+full_chroma_inp+accurate_rnd")
                      .arg(size.width())
                      .arg(size.height());
    QByteArray png;
    QString why;
    if (!runTool(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                  QStringLiteral("-vf"), filter, QStringLiteral("-frames:v"), QStringLiteral("1"),
                  QStringLiteral("-f"), QStringLiteral("image2pipe"), QStringLiteral("-c:v"),
                  QStringLiteral("png"), QStringLiteral("-")},
                 &why, &png))
        return QImage();
    // The PNG comes over standard output, so no file is left behind. Bytes that do not decode give
    // a null image, as a failed run does; the reason in why is not passed on.
    const QImage picture = QImage::fromData(png, "PNG");
    return picture.isNull() ? QImage() : picture.convertToFormat(QImage::Format_RGB888);
}

QString RecordDay::sql(const QString &text)
{
    QByteArray out;
    // The query runs in a process of its own and so sees only what has been committed; the timeout
    // lets it wait up to 5 s for a lock. An empty answer can be a failure or a query without rows:
    // m_error is empty only in the second case.
    if (!runTool(QStringLiteral("sqlite3"),
                 {QStringLiteral("-cmd"), QStringLiteral(".timeout 5000"), m_dbFile, text}, &m_error, &out))
        return QString();
    m_error.clear();
    return QString::fromUtf8(out).trimmed();
}

} // namespace kxlocalplayback_test
