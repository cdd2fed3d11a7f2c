/*
 * Holds the closing picture on screen by polling instead of blocking, so the event loop keeps
 * running and the animation plays on. The constructor builds the layout and starts a clock and a
 * repeating timer. Each tick of checkThreadexit() collects the names of what still runs and then
 * waits on, gives up or finishes; finishing emits closeMain() before the frame closes.
 */
#include "KxCloseFlash.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QMovie>
#include <QVBoxLayout>

#include <kxcommon/TimeScale.h>

#include "widgets/CXmlLanguage.h"
#include "settings/DataBaseWrap.h"
#include "settings/KXAppSettings.h"
#include "KXExtensionTable.h"
#include "widgets/ResFun.h"

namespace {

// The poll interval and both limits pass through here, so they keep their proportions on any time
// scale: 15 polls fit into the minimum and 150 into the time before giving up.
qint64 scaled(int ms)
{
    return qint64(kxcommon::scaledMs(uint64_t(ms)));
}

} // namespace

KxCloseFlash::KxCloseFlash(QWidget *parent) : QFrame(parent)
{
    resize(598, 366);
    setWindowTitle(QStringLiteral("Form"));
    auto *outer = new QVBoxLayout(this);
    outer->setObjectName(QStringLiteral("verticalLayout_2"));
    outer->addSpacerItem(new QSpacerItem(20, 251, QSizePolicy::Minimum, QSizePolicy::Expanding));
    auto *row = new QHBoxLayout;
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto *column = new QVBoxLayout;
    column->setObjectName(QStringLiteral("verticalLayout"));
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("m_LabText"));
    m_gif = new QLabel(this);
    m_gif->setObjectName(QStringLiteral("m_LabGif"));
    column->addWidget(m_text);
    column->addWidget(m_gif);
    row->addLayout(column);
    row->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    outer->addLayout(row);

    setWindowFlags(Qt::SplashScreen | Qt::WindowStaysOnTopHint);
    m_text->setText(LoadStringFromID(1048));
    m_movie = new QMovie(ResFun::GetGifResUrlByName(QStringLiteral("splash/splash_load"), true), QByteArray(), m_gif);
    m_gif->setMovie(m_movie);
    m_movie->start();

    connect(&m_timer, &QTimer::timeout, this, &KxCloseFlash::checkThreadexit);
    m_timer.setInterval(int(scaled(kPollMs)));
    m_started.start();
    m_timer.start();

    // The name must match the #myframe selector below. QLabel is a QFrame too, so without the name
    // the picture would also be drawn on both labels.
    setObjectName(QStringLiteral("myframe"));
    const bool pemra = KXAppSettings::instance()->flag(KXAppSettings::customerPemra);
    setStyleSheet(QStringLiteral("QFrame#myframe{border-image: url(%1);}")
                      .arg(ResFun::GetPngResUrlByName(
                          pemra ? QStringLiteral("splash/splash_pemra") : QStringLiteral("splash/splash"), true)));
}

KxCloseFlash::~KxCloseFlash() = default;

void KxCloseFlash::checkThreadexit()
{
    const qint64 elapsed = m_started.elapsed();
    QStringList running;
    DataBaseWrap *db = DataBaseWrap::getDbWrap();
    if (db && db->isDataThreadWork())
        running << QStringLiteral("database");
    for (const KXWorkerEntry &worker : KXExtensionTable::instance().workers()) {
        // A worker registered without an isRunning callback counts as ended.
        if (worker.isRunning && worker.isRunning())
            running << worker.name;
    }
    if (!running.isEmpty()) {
        // A worker that never ends must not keep the client on this screen for ever.
        if (elapsed < scaled(kGiveUpMs))
            return;
        // The slot is public and can be called again after giving up; the flag keeps the warning
        // to one.
        if (!m_gaveUp)
            qWarning() << "closing without waiting any longer for:" << running.join(QStringLiteral(", "));
        m_gaveUp = true;
    } else if (elapsed <= scaled(kMinimumMs)) {
        // Exactly the minimum is not enough yet: with nothing running, 3000 ms waits for another
        // tick.
        return;
    }
    // Stopped before the signal, so that a receiver running an event loop of its own cannot get
    // closeMain() a second time from the next tick.
    m_timer.stop();
    emit closeMain();
    close();
}
