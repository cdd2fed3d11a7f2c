// Record files for the file player's tests: one minute of ffmpeg's moving pattern (a clock in it tells the
// seconds apart) at the player surface's size, recorded by the player's own recorder (kxplay-tool record) as
// MP4 and converted by kxplay-tool into AVI and the private format, all three from the same stream; and the
// files made from them: copies under other names, cut copies, files that carry only a head, and a file with
// sound: a tone beside the record-file tests' pattern, written by the recorder's MP4 writer.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QMap>
#include <QSize>
#include <QString>
#include <QTemporaryDir>

#include <memory>

#include "support/RecordDay.h"

namespace kxfiles_test {

using kxlocalplayback_test::RecordFile;
using kxlocalplayback_test::RecordFormat;

/** The pattern's size: the file player's render surface at its smallest, so the view does not scale it. */
constexpr int kSourceWidth = 704;
constexpr int kSourceHeight = 470;
constexpr int kMinuteSeconds = 60;
/** Long waits: a loaded machine runs ffmpeg and the player slowly. */
constexpr int kWaitMs = 60000;
/** The tone of toneFile's sound (G.711 A-law, 8000 Hz mono). */
constexpr int kToneHz = 1000;

/** The files of one test, in a temporary folder of its own. Construct it after the QApplication (the record
 *  day behind it points the database layer at a copy of its own for the object's life).
 *  Thread: the application's thread. */
class PlayerFiles
{
public:
    PlayerFiles();
    ~PlayerFiles();
    PlayerFiles(const PlayerFiles &) = delete;
    PlayerFiles &operator=(const PlayerFiles &) = delete;

    /** Empty when the folder is ready, else why not; after a failed call, why it failed. */
    QString error() const { return m_error; }
    /** The folder for the test's own files. */
    QString folder() const { return m_dir.path(); }

    /** The first frame of every minute file, local time; the last frame lies kMinuteSeconds later. */
    static QDateTime begin();
    /** The minute in format, made on first ask (the three formats hold the same frames); invalid, with
     *  error(), when a tool failed. Blocks while ffmpeg and kxplay-tool run. */
    RecordFile minute(RecordFormat format);

    /** A copy of source at name (relative to folder(), folders made); empty on failure. */
    QString copy(const QString &source, const QString &name);
    /** The first bytes of source at name; empty on failure. */
    QString cut(const QString &source, const QString &name, qint64 bytes);
    /** A file at name holding head and then zero bytes up to size bytes in all (head alone when shorter);
     *  empty on failure. */
    QString withHead(const QString &name, const QByteArray &head, qint64 size);

    /** A file at name (relative to folder()) of seconds of video with a kToneHz tone as its sound, frames and
     *  sound written through the recorder's writer of name's format (MP4 for ".mp4"); empty on failure. */
    QString toneFile(const QString &name, int seconds);

    /** The picture of file seconds after its first frame as ffmpeg decodes it (the nearest frame), at size
     *  (the pattern's own when invalid). For a private file ffmpeg reads the stream it was made from. */
    static QImage reference(const RecordFile &file, double seconds, const QSize &size = QSize());

private:
    QString target(const QString &name);

    QTemporaryDir m_dir;
    std::unique_ptr<kxlocalplayback_test::RecordDay> m_day;
    QMap<int, RecordFile> m_minutes;
    QString m_error;
};

} // namespace kxfiles_test
