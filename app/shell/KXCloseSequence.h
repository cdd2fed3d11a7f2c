#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class KxCloseFlash;
class MainWindow;

/** The end of a run, as the main window carries it out: the close (confirmed by the window in
 *  account-login mode, at once in device-login mode) and the log-out of the title bar lead to
 *  closeWindowRespone; what is stopped and saved, the closing screen, and the final close of every window.
 *  The steps after the event loop (face-picture cache, restart after a log-out) are static helpers that
 *  the program's start-up runs once the windows, the SDK layers and the application object are gone.
 *  Thread: GUI thread. */
class KXCloseSequence : public QObject
{
    Q_OBJECT
public:
    /** Stops every local recording and calls done once the recorder's threads have ended. */
    using RecorderStop = std::function<void(std::function<void()> done)>;
    /** Registers the local recorder's stop; without one the close goes on at once. */
    static void registerRecorderStop(RecorderStop stop);

    /** Wires itself to window (its parent): the window's close request and its strip's log-out. */
    explicit KXCloseSequence(MainWindow *window);
    ~KXCloseSequence() override;

    /** Cancels a running device-list import of the group tree, then stops the database thread: after
     *  writing what is pending (writePending; returns at once) or at once (waits for the running job).
     *  Thread: GUI thread. */
    static void stopDatabase(bool writePending);

    /** The closing screen while it is shown, else null. */
    KxCloseFlash *closingScreen() const { return m_flash.get(); }

    /** Removes the face-picture cache folder cache and what it holds, but only when it lies inside
     *  dataFolder (and is not dataFolder itself), both taken with links resolved. Returns whether it was
     *  removed; a missing folder is not an error and gives false. */
    static bool removeFaceCache(const QString &cache, const QString &dataFolder);
    /** Starts program with no arguments, the environment inherited, and does not wait for it.
     *  Returns the new process id, or -1 when it could not be started. */
    static qint64 restartProgram(const QString &program);

public slots:
    void closeWindowRespone();
    void quitMain();
    void finalClose();

private:
    void stopWorkers();

    MainWindow *m_window;
    std::unique_ptr<KxCloseFlash> m_flash;
};
