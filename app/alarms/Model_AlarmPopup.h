#pragma once

#include <QObject>
#include <QPointer>

#include "widgets/Dialog_Base.h"
#include "KXAlarmPopup.h"

class AlarmVideoScreen;

/** The alarm pop-up dialog (title text 683) around its AlarmVideoScreen, as the live alarm model drives it
 *  through KXAlarmPopup. The dialog is made hidden on first use and not counted as a system window; it
 *  hides once no tile shows a channel, and closing it stops every tile.
 *  Thread: GUI thread only. */
class Model_AlarmPopup : public QObject, public KXAlarmPopup
{
    Q_OBJECT
public:
    explicit Model_AlarmPopup(QObject *parent = nullptr);
    /** Destroys the dialog and its screen (their tiles stop their previews). */
    ~Model_AlarmPopup() override;

    bool showChannel(kxChannelData *channel, alarm_modelitem *row) override;
    void stopChannel(kxChannelData *channel) override;
    void closeChannel(kxChannelData *channel) override;

    /** The dialog and the screen; null before the first showChannel. */
    Dialog_Base *dialog() const { return m_pDialog; }
    AlarmVideoScreen *screen() const { return m_pScreen; }

public slots:
    void OnAllPopupPreviewStop();
    void OnClosePopupDialog();

private:
    void makeDialog();

    QPointer<Dialog_Base> m_pDialog;
    AlarmVideoScreen *m_pScreen = nullptr;
};
