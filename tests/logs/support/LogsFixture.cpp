/*
 * Puts the logs tests on top of the device model fixture: set-up loads the English texts and
 * installs the fixture's own log writer, tear-down takes both away. A test then moves the loaded
 * models into the registry, and adds accounts and picks the current one as it needs. Checks on
 * written logs poll the database, because the rows arrive some time after the call.
 */
#include "LogsFixture.h"

#include "widgets/CXmlLanguage.h"
#include "shell/KXExtensionTable.h"
#include "shell/Model_ServiceLocator.h"

namespace kxtest {

void LogsTest::SetUp()
{
    DeviceModelTest::SetUp();
    // The English texts: the page fills its counts into them.
    InitXmlLanguage(QStringLiteral(KX_SOURCE_DIR "/res/Language/ENU.xml"));
    KXLog::setInstance(&m_writer);
}

void LogsTest::TearDown()
{
    // The writer and the current account are members of this fixture, so the global pointers to
    // them are cleared while both still exist.
    KXLog::setInstance(nullptr);
    Model_ServiceLocator::setCurUser(nullptr);
    UnInitXmlLanguage();
    DeviceModelTest::TearDown();
}

void LogsTest::loadAsServices()
{
    load();
    // The registry owns its services: it takes the loaded models over.
    m_groupService = m_groups.release();
    m_deviceService = m_devices.release();
    KXExtensionTable::instance().registerService({QStringLiteral("kx_treeModel"), [this](QObject *registry) {
                                                      m_groupService->setParent(registry);
                                                      return m_groupService;
                                                  }});
    KXExtensionTable::instance().registerService(
        {QStringLiteral("kx_equipmentModel"), [this](QObject *registry) {
             m_deviceService->setParent(registry);
             return m_deviceService;
         }});
    // Both factories must be registered before this call; each hands out the model already loaded,
    // not a new one.
    registry()->createServices();
}

qint64 LogsTest::addAccount(const QString &name, int type, qint64 parent)
{
    QString quoted = name;
    // A quote is doubled so that it does not end the SQL literal: it's becomes it''s.
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    // last_insert_rowid() belongs to one connection, so it is asked for in the same call as the
    // insert.
    return sql(QStringLiteral("INSERT INTO TUser(Name, Type, ParentUserID) VALUES('%1', %2, %3); "
                              "SELECT last_insert_rowid();")
                   .arg(quoted)
                   .arg(type)
                   .arg(parent))
        .toLongLong();
}

void LogsTest::becomeAccount(qint64 id, const QString &name, int type)
{
    m_account.m_nID = id;
    m_account.m_strName = name;
    m_account.m_nType = quint8(type);
    Model_ServiceLocator::setCurUser(&m_account);
}

bool LogsTest::waitForRows(const QString &table, int count, int deadlineMs)
{
    return waitUntil(
        [&] { return sql(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toInt() >= count; },
        deadlineMs);
}

} // namespace kxtest
