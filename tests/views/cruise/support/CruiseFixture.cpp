/*
 * Gives each test its own database file and drives the modal frames that block the test's thread.
 * SetUp points the database layer at the copy before the models are built, startPlans then needs
 * those models, and TearDown undoes this in reverse. Waiting is done by running the event loop, so
 * timers and queued events go on. Results are read by a separate sqlite3 process, after the queued
 * writes.
 */
#include "support/CruiseFixture.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include "settings/DataBaseWrap.h"
#include "settings/kxDataBase.h"
#include "shell/KXExtensionTable.h"
#include "support/Eventually.h"
#include "views/KXCruisePlans.h"
#include "views/KXViewsRegistration.h"
#include "widgets/Dialog_Base.h"
#include "widgets/Model_MsgHelper.h"
#include "widgets/Widget_Popup.h"

namespace kxviews_test {

bool eventually(const std::function<bool()> &done, int deadlineMs)
{
    return kxtest::eventually(
        [&] {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            return done();
        },
        std::chrono::milliseconds(deadlineMs));
}

int answerModal(const std::function<void()> &trigger, const std::function<void(Dialog_Base *)> &answer,
                int waitMs)
{
    int shown = 0;
    bool ended = false;
    QTimer poll;
    // If trigger blocks in the modal loop, that loop delivers these ticks; otherwise the wait
    // below does.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *frame = qobject_cast<Dialog_Base *>(QApplication::activeModalWidget());
        if (shown || !frame || !frame->isVisible())
            return;
        ++shown;
        // Stopped before the answer, which may run the event loop itself and would let the timer
        // fire again.
        poll.stop();
        answer(frame);
        // The frame is read again here, so the answer must end it without deleting it at once.
        // Closing a frame left open lets trigger return.
        if (frame->isVisible()) {
            ADD_FAILURE() << "the answer left the frame open";
            frame->closeDialog(-1);
        }
        ended = true;
    });
    poll.start(10);
    trigger();
    // A frame that a click opens shows once the event loop has delivered the click.
    eventually([&] { return ended; }, waitMs);
    return shown;
}

void CruiseTest::SetUp()
{
    ASSERT_TRUE(m_dbDir.isValid());
    m_dbFile = m_dbDir.filePath(QStringLiteral("kxclient.db"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KX_DEFAULT_DB), m_dbFile));
    // QFile::copy carries the permissions over, so a read-only source would give a copy that
    // cannot be written.
    QFile::setPermissions(m_dbFile, QFile::ReadOwner | QFile::WriteOwner);
    kxDataBase::setDatabaseFile(m_dbFile);
    m_models = std::make_unique<kxpreview_test::LiveModels>();
    ASSERT_NE(m_models->model(), nullptr);
}

void CruiseTest::TearDown()
{
    m_models.reset();
    DataBaseWrap::releaseDbWrap();
    kxDataBase::setDatabaseFile(QString());
}

KXCruisePlans *CruiseTest::startPlans()
{
    registerViews(KXExtensionTable::instance());
    m_models->registry()->createServices();
    return Model_ServiceLocator::getCruisePlans();
}

QList<kxChannelData *> CruiseTest::addChannels(const QString &group, int count)
{
    kxGroupData *parent = m_models->addGroup(group);
    // The counter keeps names distinct across calls: dev1, then dev2.
    DeviceIteminfo *device = m_models->addDevice(QStringLiteral("dev%1").arg(++m_devices));
    QList<kxChannelData *> channels;
    for (int i = 0; i < count; ++i)
        channels << m_models->addChannel(parent, device, i);
    return channels;
}

QString CruiseTest::sql(const QString &text) const
{
    if (DataBaseWrap *wrap = DataBaseWrap::getDbWrap())
        wrap->sendSqlexec([](QSqlQuery *, bool) {});
    QProcess tool;
    // The timeout makes sqlite3 wait up to 5 s for a lock instead of failing at once.
    tool.start(QStringLiteral("sqlite3"),
               {QStringLiteral("-cmd"), QStringLiteral(".timeout 5000"), m_dbFile, text});
    tool.waitForFinished(20000);
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

QString CruiseTest::lastPopupText()
{
    Model_MsgHelper *helper = Msg();
    return helper && helper->lastPopup() ? helper->lastPopup()->text() : QString();
}

} // namespace kxviews_test
