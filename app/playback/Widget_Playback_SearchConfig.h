#pragma once

#include <QFrame>
#include <QString>

/** The search options the playback page reads when it searches: stream, record types, the searched
 *  hours of the day, and the synchronous-playback switch. Two panels implement it: the check-box pop-up
 *  (Widget_Playback_Option) and the combo-box panel of device-login mode (Widget_Playback_Optionl).
 *  GUI thread only. */
class Widget_Playback_SearchConfig : public QFrame
{
    Q_OBJECT
public:
    /** Every record type at once: the low 32 bits. */
    static constexpr quint64 kAllTypes = 0xFFFFFFFFull;

    using QFrame::QFrame;

    virtual void InitWindows() = 0;
    virtual void CreateConnection() = 0;
    /** Offers the sub stream once the settings allow it. */
    virtual void updateStreamRadio() = 0;
    /** Sets the synchronous switch without telling anyone. */
    virtual void setRemotePlayWay(bool on) = 0;
    /** The record-type bits to search. */
    virtual quint64 getRecordType(bool) = 0;
    /** "hh:mm:ss" */
    virtual QString getEndTime() = 0;
    virtual QString getStartTime() = 0;
    /** "main stream" or "sub stream". */
    virtual QString getStreamType() = 0;

signals:
    void optionHide(bool hidden);
    /** The operator switched synchronous playback. */
    void changeRemotePlayBackWay(bool on);
};
