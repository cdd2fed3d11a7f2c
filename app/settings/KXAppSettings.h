#pragma once

#include <QList>
#include <QString>

#include <array>
#include <atomic>
#include <functional>

#include "KXAppSettingItem.h"

/** The application settings: every settings item with its default, the customer feature flags, the data
 *  folders and the capture and record folders.
 *  One object per process, reached through instance(). Items are read on demand from the shared settings
 *  object (KXAppSettingItemBase::settings()); writers store a value with setValue(item.key(), value).
 *  Thread: the readers, flag() and the folder getters from any thread; InitCampany at start-up only. */
class KXAppSettings
{
public:
    static constexpr int kFlagCount = 88;

    /** Customer feature flags that have a name; the others are read by number. */
    enum CustomerFlag : int
    {
        customerPemra = 2,
        customerPirBit = 5,
        customerSupportMail = 6,
        customerAutoLive = 18,
        customerNoLiveViewResume = 23,
        customerSubstream = 39,
        customerProductName = 41,
        customerAutoSwitch = 44,
        customerLiveDefaultStream = 64,
        customerGreenStyle = 66,
        customerCrimsonStyle = 78,
        customerBlackRedStyle1 = 79,
        customerDarkStyle = 80,
        customerBlackRedStyle2 = 81,
        customerNoEmap = 82,
        playbackStreamChoice = 85, ///< set at run time by the device model, never by a variant
        fisheyeFunction = 86,
        faceFunction = 87,
    };

    /** The process-wide object, built on the first call (which creates the data folders).
     *  Returns null once the process has begun to exit. Thread: any. */
    static KXAppSettings *instance();

    /** Builds the items for a data folder (home folder joined with the program name) and the folder of the
     *  executable, and creates the data folders. instance() passes the real ones; tests pass their own. */
    KXAppSettings(const QString &dataFolder, const QString &programFolder);
    ~KXAppSettings();

    KXAppSettings(const KXAppSettings &) = delete;
    KXAppSettings &operator=(const KXAppSettings &) = delete;

    /** Full path of the shared settings file. */
    QString fileName() const;
    /** Writes pending changes of the shared settings object to the file. */
    void sync();
    /** "file-device/picture" in device-login mode, else "file/picture". */
    QString getCapturePath() const;
    /** "file-device/video" in device-login mode, else "file/video". */
    QString getRecordPath() const;

    /** Selects the customer variant by company name (letter case significant), sets its flags and default
     *  changes, keeps company and version, stores alarmSound under "function-customize/AlarmSound" and
     *  keeps the complete-version switch. Called once at start-up. */
    void InitCampany(const QString &company, const QString &version, bool alarmSound, bool completeVersion);

    bool flag(int number) const;
    void setFlag(int number, bool on);

    /** Where the login mode comes from (0 account login, 1 device login); the shell registers its own.
     *  Without one the mode reads as account login. */
    static void setLoginTypeSource(std::function<int()> source);
    /** The login mode from the registered source; 0 (account login) without one. Thread: any. */
    static int loginType();

    /** Creates the data folder and its sub-folders where missing; see the class comment. */
    static void createDataFolders(const QString &dataFolder);
    /** stringTableFlag answers: the language's plain string table; "CHT"'s second table. */
    static constexpr int kPlainStringTable = 0;
    static constexpr int kSecondTraditionalChineseTable = -1;
    /** Which string table start-up loads for a language (a three-letter code): the number of the first set
     *  flag, in the language's test order, whose variant has its own table for it; kPlainStringTable when
     *  no such flag is set or the first one uses the plain table (flag 1 for "FRA"); for "CHT" without
     *  flag 43 kSecondTraditionalChineseTable. */
    int stringTableFlag(const QString &languageCode) const;

    /** Three-letter code of a language value ("ENU" for unknown values). */
    static QString languageCode(quint32 languageValue);
    /** Maximum local record file size in MB for the "file/MaxSize" index. */
    static int videoMaxSizeMB(int index);
    /** Extension of local records for "file/RecordType"; lfExtension is the customer variant's ".lf". */
    static QString recordFileExtension(int recordType, bool lfExtension);
    /** Extension of captured pictures for "file/CaptureType". */
    static QString captureFileExtension(int captureType);
    /** Whether a "gen/gpunumber" value is handed to the SDK; writes the count when it is. */
    static bool hardwareDecoderCount(int value, int *count);

    /** Every item, in declaration order. */
    QList<const KXAppSettingItem *> items() const;

    QString m_strCompanyName;
    QString m_strVersion;
    QString m_strLanguageCode;
    bool m_bCompleteVersion = false;

    KXAppSettingItem m_genLogKeepingTime;
    KXAppSettingItem m_genLiveDefaultStream;
    KXAppSettingItem m_localRecordOverwriteIndex;
    KXAppSettingItem m_localRecordDurationDays;
    KXAppSettingItem m_screenAutoSwitchInterval;
    KXAppSettingItem m_fileDiskFree;
    KXAppSettingItem m_fileRecordType;
    KXAppSettingItem m_fileMaxSize;
    KXAppSettingItem m_fileCaptureType;
    KXAppSettingItem m_genGpuNumber;
    KXAppSettingItem m_languageMask;
    KXAppSettingItem m_languageCurrent;
    KXAppSettingItem m_languageDefault;
    KXAppSettingItem m_alarmSound;
    KXAppSettingItem m_twoLevelPermission;
    KXAppSettingItem m_autoCreateSuper;
    KXAppSettingItem m_mainwindowFullscreen;
    KXAppSettingItem m_genAutoLogin;
    KXAppSettingItem m_genEnableMultiSound;
    KXAppSettingItem m_genAutoOpenSound;
    KXAppSettingItem m_genLiveViewStatus;
    KXAppSettingItem m_genAutoLive;
    KXAppSettingItem m_genAutoSwitch;
    KXAppSettingItem m_genSubstream;
    KXAppSettingItem m_screenAutoSwitchForceSync;
    KXAppSettingItem m_screenAutoSwitchIsOn;
    KXAppSettingItem m_localRecordSaveIsCover;
    KXAppSettingItem m_localRecordAutoCover;
    KXAppSettingItem m_privacy;
    KXAppSettingItem m_fileIsSetDiskFree;
    KXAppSettingItem m_alarmPopup;
    /** Absolute path of the face-picture cache folder in the data folder. */
    QString m_strFacePicCache;
    KXAppSettingItem m_mainwindowSize;
    KXAppSettingItem m_autoLoginUsername;
    KXAppSettingItem m_filePicture;
    KXAppSettingItem m_fileVideo;
    KXAppSettingItem m_fileReport;
    KXAppSettingItem m_fileLog;
    KXAppSettingItem m_soundMotionDetection;
    KXAppSettingItem m_soundVideoException;
    KXAppSettingItem m_soundAlarmInput;
    KXAppSettingItem m_soundDeviceException;
    KXAppSettingItem m_fileDeviceVideo;
    KXAppSettingItem m_fileDevicePicture;
    KXAppSettingItem m_version;
    KXAppSettingItem m_alarmSubscribedDeviceValues;
    KXAppSettingItem m_loginLastLoginType;
    /** Key of the stored-password cipher: 32 hexadecimal digits; the default is the program's own key. */
    KXAppSettingItem m_storedPasswordKey;
    /** Check value of the key the stored passwords were made with; written by the cipher, empty until then.
     */
    KXAppSettingItem m_storedPasswordCheck;

private:
    std::array<std::atomic<quint8>, kFlagCount> m_flags;
};
