#pragma once

#include "Widget_Playback_SearchConfig.h"

class KXDevParamWrap;
class KXSwitchControl;
class KXXPComboBox;
class QLabel;
class QTimeEdit;

/** The combo-box search options of device-login mode: stream and record type chosen from lists that
 *  follow the logged-in device's capabilities, the searched hours and the synchronous switch. Embedded
 *  in the page's left column. GUI thread only. */
class Widget_Playback_Optionl : public Widget_Playback_SearchConfig
{
    Q_OBJECT
public:
    explicit Widget_Playback_Optionl(QWidget *parent = nullptr);

    void InitWindows() override;
    void CreateConnection() override;
    void updateStreamRadio() override;
    void setRemotePlayWay(bool on) override;
    quint64 getRecordType(bool) override;
    QString getEndTime() override;
    QString getStartTime() override;
    QString getStreamType() override;

    /** The record-type bits of a list kind; 0 for an unknown kind. */
    static quint64 GetRightRecordType(quint64 kind);
    static quint64 GetNewRightRecordType(quint64) { return 0; }

    KXXPComboBox *streamCombo() const { return m_pComStreamType; }
    KXXPComboBox *recordCombo() const { return m_pComRecordType; }
    QTimeEdit *beginEdit() const { return m_pEditBeginTime; }
    QTimeEdit *endEdit() const { return m_pEditEndTime; }
    KXSwitchControl *syncSwitch() const { return m_pSynchronous; }

private:
    /** Adds (text, kind) when missing and wanted, removes it when present and not wanted. */
    void ensureKind(int kind, int textId, bool wanted);
    void setKinds(std::initializer_list<std::pair<int, int>> items);

    QLabel *m_pLabStream = nullptr;
    KXXPComboBox *m_pComStreamType = nullptr;
    QLabel *m_pLabRecord = nullptr;
    KXXPComboBox *m_pComRecordType = nullptr;
    QLabel *m_pLabStartTime = nullptr;
    QTimeEdit *m_pEditBeginTime = nullptr;
    QLabel *m_pLabEndTime = nullptr;
    QTimeEdit *m_pEditEndTime = nullptr;
    QLabel *m_SynchronousLab = nullptr;
    KXSwitchControl *m_pSynchronous = nullptr;
    KXDevParamWrap *m_pParamWrap = nullptr; ///< the logged-in device's capabilities, not owned
};
