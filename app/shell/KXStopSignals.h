#pragma once

#include <QObject>

class QSocketNotifier;

/** Turns SIGINT and SIGTERM into a Qt signal on the GUI thread, so that a stop from the terminal or from a
 *  service manager runs the client's own close sequence instead of ending the process where it stands.
 *  The handler only writes the signal number into a socket pair; the notifier reads it in the event loop.
 *  One instance at a time; the destructor puts back the handlers it replaced. Thread: GUI thread. */
class KXStopSignals : public QObject
{
    Q_OBJECT
public:
    explicit KXStopSignals(QObject *parent = nullptr);
    ~KXStopSignals() override;

    /** Whether the handlers are in place (false when the socket pair could not be made). */
    bool isWatching() const { return m_notifier != nullptr; }
    /** Whether a stop signal has arrived since construction. */
    bool stopRequested() const { return m_requested; }

signals:
    /** A stop signal arrived; number is SIGINT or SIGTERM. Emitted for every one that arrives. */
    void stopSignalReceived(int number);

private:
    void onReadable();

    QSocketNotifier *m_notifier = nullptr;
    bool m_requested = false;
};
