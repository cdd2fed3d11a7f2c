#pragma once

class alarm_modelitem;
class kxChannelData;

/** The alarm pop-up video as the live alarm model drives it. The pop-up side implements it and registers
 *  it with setInstance; until then instance() is null and linked pop-ups show nothing (no pop-up timer
 *  runs). Thread: GUI thread. */
class KXAlarmPopup
{
public:
    virtual ~KXAlarmPopup() = default;

    static KXAlarmPopup *instance() { return slot(); }
    /** Registers popup (not owned); null unregisters. */
    static void setInstance(KXAlarmPopup *popup) { slot() = popup; }

    /** Shows the channel's live video for the alarm row (read during the call only), opening the pop-up
     *  dialog when it is hidden. Returns false when nothing was shown (no main window, or a counted system
     *  dialog is open); the model then starts no pop-up timer. */
    virtual bool showChannel(kxChannelData *channel, alarm_modelitem *row) = 0;
    /** The channel's pop-up time has run out: its tiles stop; the dialog hides once no tile holds a
     *  channel. */
    virtual void stopChannel(kxChannelData *channel) = 0;
    /** The channel is being deleted with its device: its tiles close now. */
    virtual void closeChannel(kxChannelData *channel) = 0;

private:
    static KXAlarmPopup *&slot()
    {
        static KXAlarmPopup *registered = nullptr;
        return registered;
    }
};
