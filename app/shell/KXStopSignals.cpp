#include "KXStopSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM};

// Written by the handler, so plain ints: the pair is made before the handlers are installed and closed
// after they are removed.
int s_pair[2] = {-1, -1};
struct sigaction s_previous[2];

void onSignal(int number)
{
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    // A full pipe means a stop is already waiting to be read; dropping this one loses nothing.
    [[maybe_unused]] const ssize_t written = ::write(s_pair[0], &byte, 1);
    errno = saved;
}

} // namespace

KXStopSignals::KXStopSignals(QObject *parent) : QObject(parent)
{
    if (s_pair[0] != -1) {
        qWarning("stop signals: already watched by another object");
        return;
    }
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, s_pair) != 0) {
        qWarning("stop signals: no socket pair (%s); SIGINT and SIGTERM end the client at once",
                 strerror(errno));
        s_pair[0] = s_pair[1] = -1;
        return;
    }
    m_notifier = new QSocketNotifier(s_pair[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &KXStopSignals::onReadable);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &action, &s_previous[i]);
}

KXStopSignals::~KXStopSignals()
{
    if (!m_notifier)
        return;
    for (size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &s_previous[i], nullptr);
    delete m_notifier;
    m_notifier = nullptr;
    ::close(s_pair[0]);
    ::close(s_pair[1]);
    s_pair[0] = s_pair[1] = -1;
}

void KXStopSignals::onReadable()
{
    unsigned char numbers[16];
    const ssize_t count = ::read(s_pair[1], numbers, sizeof numbers);
    for (ssize_t i = 0; i < count; ++i) {
        m_requested = true;
        emit stopSignalReceived(numbers[i]);
    }
}
