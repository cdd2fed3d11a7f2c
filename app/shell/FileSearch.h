#pragma once

#include <QDateTime>
#include <QFileInfo>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include "DateTime.h"
#include "files/KXLocalFiles.h"

class kxChannelData;

/** The file page's search request: a value copied into every queued hop. The channel list holds any
 *  number of channel ids (tree item ids); there is no fixed limit. */
struct KXFileSearch
{
    qint32 searchIn = 0;  ///< 1: every channel except the listed ones; any other value: the listed ones only
    qint32 fileKind = 0;  ///< 0 every kind, 1 manual, 2 downloaded (records only), 3 alarm
    qint32 pageKind = 0;  ///< 0 pictures, 1 records; any other value finds nothing
    DateTime endTime;     ///< end of the span, inclusive, local time
    DateTime startTime;   ///< start of the span, inclusive, local time
    QVector<quint64> channelIds;
};
Q_DECLARE_METATYPE(KXFileSearch)

/** Names every picture and clip the client writes outside scheduled local recording: the folder (picture or
 *  record folder of the settings, a type folder, a day folder), the name (channel id, type index, cleaned
 *  channel name, time) and the extension (from the settings).
 *  Naming operations report failure by an empty text.
 *  The extensions it writes are among those of the local files' kinds (KXLocalFiles).
 *  Thread: any; two callers asking for a general name in the same second get different names. */
class FileSearch : public QObject, public KXLocalFiles
{
public:
    /** File kinds. Bit 0 set marks a record kind, which goes below the record folder. */
    enum FileType : int
    {
        FT_MainViewCapture = 2,
        FT_MainViewRecord = 5,
        FT_PlaybackCapture = 8,
        FT_PlaybackRecord = 17,
        FT_TimeCapture = 32,
        FT_TimeRecord = 65,
        FT_AlarmRecord = 129,
        FT_DownloadRecord = 257,
        FT_VideoCapture = 512,
        FT_VideoRecord = 1025,
        FT_LocalCapture = 8192,
        FT_AlarmCapture = 0x40000,
    };

    /** The day folder of kind for time's date, created with its parents when missing; sets typeIndex to
     *  the kind's type index (an unknown kind has no type folder and leaves it alone).
     *  A downloaded record goes into the remembered download folder when one other than the record folder
     *  was set. Returns the folder, or empty when it cannot be made (or the remembered download folder was
     *  set empty, which says so in a pop-up). */
    static QString generateFilePath(const QDateTime &time, FileType kind, int &typeIndex);
    /** name with each character a file name may not hold (/ : \ * < > | " and newline) made "_". */
    static QString cleanName(QString name);
    /** "_" and the time as yyyyMMddhhmmss. */
    static QString createFileName(const QDateTime &time);
    /** As createFileName, with a counter (_001 to _999) when the second was used already; the 1001st name
     *  of a second moves to the next second. */
    static QString createGeneralFileName(const QDateTime &time);
    /** Day folder, "/" and the name <channel id>_<type index>_<channel name>_<time>, without extension.
     *  Returns empty without a channel or when the folder step failed. */
    static QString generateFileName(const QDateTime &time, kxChannelData *channel, FileType kind, bool general);
    /** Full path of a new picture; the fourth argument does not change the result. */
    static QString getCaptureFileName(const QDateTime &time, kxChannelData *channel, FileType kind, bool,
                                      bool general);
    /** Full path of a new record; the extension follows "file/RecordType". */
    static QString getRecordFileName(const QDateTime &time, kxChannelData *channel, FileType kind, bool general);
    /** The picture extension "file/CaptureType" gives (".jpg", ".bmp" or ".png"). */
    static QString getLocalCaptureFileType();
    /** Full path of a picture taken in the file player from sourceFile at timeText ("yyyy-MM-dd hh:mm:ss"):
     *  the local capture day folder and the time as yyyyMMddhhmmss, always ".png". Empty when the source
     *  file is missing, the time does not read or the folder cannot be made. */
    static QString getLocalCaptureFileName(const QString &sourceFile, const QString &timeText);

    /** "*.jpg *.png *.bmp *.tiff ", each pattern followed by a blank. */
    static QString captureFilter();
    /** "*.rf *.mp4 *.avi *.lf ", each pattern followed by a blank. */
    static QString recordFilter();
    /** Whether the text after name's last "." (all of it without one), lower-cased, is a picture suffix. */
    static bool IsPictureFile(const QString &name);
    /** As IsPictureFile, for the record suffixes. */
    static bool IsRecordFile(const QString &name);
    /** Tool tip of a local file: "Type:", "Time:", "Path:" (its folder), the file text and "Sharding:false",
     *  one a line, read from the name. Empty when the file does not exist. */
    static QString getFileInfo(const QString &path);
    /** The snapshot picture beside a record: the path up to its last "." and "jpg" (jpg true) or "png". */
    static QString getRecordSnapName(const QString &recordPath, bool jpg);
    /** The UTC date-time of a microsecond count since 1970, rounded to the nearest second (halves up). */
    static QDateTime changeQuint64ToTime(quint64 microseconds);
    /** The microsecond count of time's fields read as UTC: the start of the interval that
     *  changeQuint64ToTime rounds to that second. */
    static quint64 changeQDateTimeToQuint64(QDateTime time);

    // ---- the file page's search ---------------------------------------------------------------------
    /** Absolute paths of the files request finds below the picture or record folder (unsorted); empty when
     *  nothing matches or the request is not valid. Creates a missing type folder of the kind asked for.
     *  Thread: one search at a time (the file worker's thread); reads only folder listings and the sizes of
     *  record candidates. */
    static QStringList fileManagementSearchRespone(const KXFileSearch &request);
    /** The candidate day folders below folder: its sub-folders (shallow), or the sub-folders of each of its
     *  sub-folders (deep). A missing folder is made (last level only) and gives none. */
    static QList<QFileInfo> getSearchDirInfoList(const QString &folder, bool deep);
    /** The files of those candidates whose name is a date from begin's to end's date. */
    static QStringList getSearchDirLs(const QList<QFileInfo> &dayFolders, const QDateTime &begin,
                                      const QDateTime &end);
    /** The files of the folders whose time (last name part, dashes dropped) lies in [begin, end], whose
     *  channel (first part) passes findChannelID, and whose kind fits the running search's page (records
     *  of at least 20480 bytes). */
    static QStringList getSearchFileLs(const QList<QFileInfo> &dayFolders, const QDateTime &begin,
                                       const QDateTime &end);
    /** Whether files of channel id pass the running search's channel list. */
    static bool findChannelID(unsigned int id);

    /** Record files smaller than this are not listed. */
    static constexpr qint64 kMinRecordBytes = 20480;
};
