#pragma once

#include <QEvent>

/** Type numbers of the events that worker threads post to GUI objects.
 *  Every poster and receiver of the application takes its number from here; the class each number travels
 *  in is named beside it. Numbers are fixed and never registered with Qt at run time. */
enum KXEventType : int
{
    KXEvDevConnectStatus = 1000,      ///< QDevDataEvent, connection status JSON
    KXEvLanSearchResult = 1001,       ///< QDevDataEvent, LAN search result JSON
    KXEvPreviewStatus = 1003,         ///< QDevDataEvent, live preview session status JSON
    KXEvRecordSearchDay = 1004,       ///< QDevDataEvent, record search by day status JSON
    KXEvRecordSearchMonth = 1005,     ///< QDevDataEvent, record search by month status JSON
    KXEvRemotePlaybackStatus = 1006,  ///< QDevDataEvent, remote playback status JSON
    KXEvBinaryAlarm = 1007,           ///< QAlaramEvent, binary alarm report
    KXEvUpgradeStatus = 1008,         ///< QDevDataEvent, firmware upgrade status JSON
    KXEvDownloadByFile = 1009,        ///< QDevDataEvent, download by file status JSON
    KXEvDownloadByTime = 1010,        ///< QDevDataEvent, download by time status JSON
    KXEvTalkDevice = 1013,            ///< QDevDataEvent, talk to the device status JSON
    KXEvTalkChannel = 1014,           ///< QDevDataEvent, talk to a channel status JSON
    KXEvDataBaseStopped = 1026,       ///< plain QEvent: the database thread has stopped
    KXEvParamQuery = 1027,            ///< QDevDataEvent, two numbers and text: parameter query result
    KXEvParamSet = 1028,              ///< QDevDataEvent, two numbers and text: parameter set result
    KXEvParamCommand = 1029,          ///< QDevDataEvent, two numbers and text: simple command result
    KXEvDbDevice = 1030,              ///< QDataBaseEvent, table TDevice
    KXEvDbGroup = 1031,               ///< QDataBaseEvent, table TGroup
    KXEvDbGroupChannel = 1032,        ///< QDataBaseEvent, table TGroupChannel
    KXEvFaceAlarm = 1033,             ///< QDevDataEvent, bytes: face alarm
    KXEvFaceOperation = 1034,         ///< QDevDataEvent, bytes: face operation answer
    KXEvFileConvert = 1035,           ///< QDevDataEvent, record-file conversion report
    KXEvLocalPlayStatus = 1036,       ///< QDevDataEvent, local file playback status JSON
    KXEvLivePicture = 1037,           ///< QPicDataEvent, live picture for a page
    KXEvRemoteTest = 1038,            ///< QDevDataEvent, two numbers and text: remote test result
    KXEvStartupLoadsDone = 1039,      ///< plain QEvent: start-up database loads done
    KXEvLogEntries = 1040,            ///< the log subsystem's own event class, a list of log entries
    KXEvJsonAlarm = 1043,             ///< QDevDataEvent, key and text: JSON alarm
    KXEvWebAsyncAnswer = 1044,        ///< QDevDataEvent, bytes: asynchronous JSON answer for the web pages
    KXEvDbLocalRecordSchedule = 1045, ///< QDataBaseEvent, local-record schedule tables
    KXEvLocalPbDaySearch = 1046,      ///< QLocalPbDataEvent, local playback day search done
    KXEvLocalPbMonthSearch = 1047,    ///< QLocalPbDataEvent, local playback month search done
    KXEvDbEmap = 1048,                ///< QDataBaseEvent, table TEmap
    KXEvDbEmapObject = 1049,          ///< QDataBaseEvent, table TEmapObject
    KXEvP2PStatus = 1050,             ///< QDevDataEvent, key only: P2P network status text
};

/** Operation codes of a QDataBaseEvent. */
enum KXDbOperation : int
{
    KXDbOpAdd = 0,
    KXDbOpModify = 1,
    KXDbOpDelete = 2,
    KXDbOpQuery = 3, ///< the rows have been read into the caller's container
    KXDbOpBatchAdd = 4,
};

/** The event type of a number, for QEvent constructors and comparisons. */
constexpr QEvent::Type kxEventType(int type)
{
    return static_cast<QEvent::Type>(type);
}
