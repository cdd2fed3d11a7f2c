#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

#include "files/KXLocalFiles.h"

class kxChannelData;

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
};
