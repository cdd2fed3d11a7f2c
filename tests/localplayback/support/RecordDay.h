// Record files of this program and the local record index that lists them, as the local recorder leaves
// them: a record folder and a copy of the shipped database in a temporary folder of their own, each file
// ffmpeg's moving test pattern (a clock in it tells the seconds apart) recorded by the player at a known
// begin, its row written through the recorder's record file service. Plain Qt, no test framework: the
// benchmarks use it too.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSize>
#include <QString>
#include <QTemporaryDir>

#include "localrecord/KXLocalRecordFileInfo.h"

namespace kxlocalplayback_test {

/** The three formats a record file can have; the file name's extension says which. */
enum class RecordFormat
{
    Mp4,
    Private,
    Avi,
};

/** How a record file is made and indexed. */
struct RecordFileOptions
{
    QSize size{320, 240};
    int keyIntervalFrames = 25;
    /** Turns the pattern's colours, so that the files of different channels look apart. */
    int hueDegrees = 0;
    /** False: no row in the day table, as for a file copied into the record folder by hand. */
    bool indexed = true;
    /** False: the row has no times, as a killed recorder leaves it (the repair reads them later). */
    bool timed = true;
};

/** A record file made by RecordDay::addFile. */
struct RecordFile
{
    /** Absolute; empty when the file could not be made (RecordDay::lastError says why). */
    QString path;
    /** The H.264 stream the file's frames come from, frame for frame; ffmpeg reads it, which it cannot do
     *  with the private format. Shared by the files made from the same pattern. */
    QString stream;
    RecordFormat format = RecordFormat::Mp4;
    /** First and last frame in local time, as the player reads them; frames are 40 ms apart. */
    QDateTime begin;
    QDateTime end;
    int frames = 0;
    /** The day table's row as stored (ID 0 when not indexed). */
    KXLocalRecordFileInfo row;

    bool isValid() const { return !path.isEmpty(); }
    /** Seconds from the first frame to the last. */
    qint64 seconds() const { return begin.secsTo(end); }
};

/** The files threeChannelDay made, by channel, each channel's in time order. */
using ChannelFiles = QMap<quint64, QList<RecordFile>>;

/** Keeps the rows of the index's queued day searches (KXLocalRecordFileInfoTable::searchRecByDay with this
 *  object as the receiver) by channel. */
class DaySearchAnswers : public QObject
{
public:
    QMap<quint64, QList<KXLocalRecordFileInfo>> rows;

protected:
    void customEvent(QEvent *event) override;
};

/** A record folder and its index for one test (or benchmark). Construct it after the QApplication; the
 *  database layer is pointed at the copy for the object's life, and its thread is ended by the destructor.
 *  Encoded streams and record files are kept for the rest of the process in a cache folder of its own, so
 *  that a file asked for again is copied, not made anew.
 *  Thread: the application's thread. */
class RecordDay
{
public:
    RecordDay();
    ~RecordDay();
    RecordDay(const RecordDay &) = delete;
    RecordDay &operator=(const RecordDay &) = delete;

    /** Whether the folder and the database copy were made. */
    bool isValid() const { return m_valid; }
    /** Why the last call failed; empty after a success. */
    QString lastError() const { return m_error; }
    /** The record folder: files lie in its "yyyyMMdd" folders, named as the recorder names them. */
    QString recordFolder() const { return m_records; }
    QString databaseFile() const { return m_dbFile; }

    /** Records seconds of the pattern at 25 frames a second as a record file of channelId whose first
     *  frame is at begin (a local time, whole seconds) and whose last frame is seconds later, and indexes
     *  it in begin's day table as the recorder does (SaveTime is begin). Fails, with lastError, when a
     *  tool fails or the player reads other times than the row holds.
     *  Blocks: while ffmpeg and kxplay-tool run (a 1080p file takes seconds per minute of pattern). */
    RecordFile addFile(quint64 channelId, const QDateTime &begin, int seconds, RecordFormat format,
                       const RecordFileOptions &options = RecordFileOptions());

    /** Three channels' files on day (channelIds gives the three channels, in this order):
     *  - the first: two MP4 files of 20 and 15 s from 04:00:00, the second beginning 10 minutes after the
     *    first's last frame;
     *  - the second: a private file of 16 s from 04:00:05;
     *  - the third: an AVI file of 24 s from 04:00:10.
     *  The early hour lies on the day before in UTC in zones east of it, so a time read as UTC lands on
     *  another day. Each channel's pattern has colours of its own. Empty, with lastError, when a file
     *  failed. */
    ChannelFiles threeChannelDay(const QDate &day, const QList<quint64> &channelIds = {1, 2, 3});

    /** The picture of a video file secondsFromBegin after its first frame (the nearest frame) as ffmpeg
     *  decodes it, scaled to size (when given) with full chroma interpolation, as a GL view samples it;
     *  null when ffmpeg fails. For a private file pass its RecordFile::stream. */
    static QImage referenceFrame(const QString &path, double secondsFromBegin, const QSize &size = QSize());

    /** Runs SQL with the sqlite3 tool on the database copy; its output, trimmed (empty on failure, with
     *  lastError). */
    QString sql(const QString &text);

    /** The file name's extension of a format, with its dot. */
    static QString extension(RecordFormat format);

private:
    QString makeStream(int frames, const RecordFileOptions &options);
    QString makeRecordFile(const QString &stream, quint64 beginUs, RecordFormat format);
    bool fail(const QString &why);

    QTemporaryDir m_dir;
    QString m_dbFile;
    QString m_records;
    QString m_error;
    bool m_valid = false;
};

} // namespace kxlocalplayback_test
