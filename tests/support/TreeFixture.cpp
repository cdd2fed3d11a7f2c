/*
 * Loads a kxTreeModel from a scratch database the way start-up does, with Qt's model tester
 * watching. SetUp copies the database and builds the registry; a test fills the copy through
 * addDevice() and sql(), then loadModel() points this process at it and feeds the read answers to
 * the model. The tester's complaints travel through a Qt message handler into one shared list,
 * which TearDown requires to be empty.
 */
#include "support/TreeFixture.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include "settings/DataBaseWrap.h"
#include "devices/DeviceIteminfo.h"
#include "support/EventSink.h"
#include "settings/KXEventTypes.h"
#include "shell/KXExtensionTable.h"
#include "settings/QDataBaseEvent.h"
#include "settings/kxDataBase.h"

namespace kxdev_test {

namespace {

// Hands each start-up answer to the model as the registry does, and counts them.
class LoadAnswers : public QObject
{
public:
    explicit LoadAnswers(kxTreeModel *model) : m_model(model) {}
    QList<int> types;

protected:
    void customEvent(QEvent *event) override
    {
        // Other custom events, and answers to operations other than a query, are dropped and do
        // not count towards the two that loadModel() waits for.
        auto *answer = dynamic_cast<QDataBaseEvent *>(event);
        if (!answer || answer->m_nOperation != KXDbOpQuery)
            return;
        types << int(event->type());
        // The event's type tells the model which of the reads has been answered.
        m_model->copyLoadedRows(int(event->type()));
    }

private:
    kxTreeModel *m_model;
};

QStringList &testerMessages()
{
    static QStringList messages;
    return messages;
}

QtMessageHandler s_previous = nullptr;

// Keeps the tester's non-debug messages out of the normal output and stores them; the rest, its
// debug chatter included, goes on to the handler that was there before, if any.
void keepTesterMessages(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type != QtDebugMsg && context.category && QByteArray(context.category).startsWith("qt.modeltest"))
        testerMessages() << text;
    else if (s_previous)
        s_previous(type, context, text);
}

} // namespace

void TreeTest::SetUp()
{
    ASSERT_TRUE(m_dir.isValid());
    m_dbFile = m_dir.filePath(QStringLiteral("kxclient.db"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KX_DEFAULT_DB), m_dbFile));
    QFile::setPermissions(m_dbFile, QFile::ReadOwner | QFile::WriteOwner);
    KXExtensionTable::instance().clear();
    Model_ServiceLocator::kx_nLoginType = 0;
    m_registry = std::make_unique<Model_ServiceLocator>();
    Model_ServiceLocator::m_pthis = m_registry.get();
    m_registry->createUserServices();
    m_registry->createServices(); // the icons
    testerMessages().clear();
    s_previous = qInstallMessageHandler(&keepTesterMessages);
}

QStringList TreeTest::testerReport()
{
    return testerMessages();
}

void TreeTest::TearDown()
{
    // Put back first, so messages from the clean-up below go to the previous handler. Models local
    // to the test body are already destroyed by now, and what the tester said about them is in the
    // list.
    qInstallMessageHandler(s_previous);
    EXPECT_TRUE(testerReport().isEmpty())
        << "Qt's model tester: " << testerReport().join(QLatin1Char('\n')).toStdString();
    DataBaseWrap::releaseDbWrap();
    kxDataBase::setDatabaseFile(QString());
    m_registry.reset();
    Model_ServiceLocator::kx_nLoginType = 0;
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QString TreeTest::sql(const QString &text) const
{
    QProcess tool;
    tool.start(QStringLiteral("sqlite3"),
               {QStringLiteral("-cmd"), QStringLiteral(".timeout 5000"), m_dbFile, text});
    tool.waitForFinished(20000);
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

// Returns 0 when the password file cannot be written, the tool fails or takes over thirty seconds,
// or no row is found. The name is placed between single quotes in the query, so it must not
// contain one.
quint64 TreeTest::addDevice(const QString &name, int channels)
{
    const QString secret = m_dir.filePath(QStringLiteral("secret"));
    QFile file(secret);
    if (!file.open(QIODevice::WriteOnly))
        return 0;
    file.write("tree-test\n");
    // Closed before the tool starts, so the password is on disk when it reads the file.
    file.close();
    QProcess tool;
    tool.start(QStringLiteral(KX_DB_TOOL),
               {QStringLiteral("add-device"), m_dbFile, QStringLiteral("--name"), name,
                QStringLiteral("--address"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                QStringLiteral("9000"), QStringLiteral("--user"), QStringLiteral("admin"),
                QStringLiteral("--password-file"), secret, QStringLiteral("--channels"),
                QString::number(channels)});
    if (!tool.waitForFinished(30000) || tool.exitCode() != 0)
        return 0;
    return sql(QStringLiteral("SELECT ID FROM TDevice WHERE Name = '%1'").arg(name)).toULongLong();
}

std::unique_ptr<kxTreeModel> TreeTest::loadModel()
{
    kxDataBase::setDatabaseFile(m_dbFile);
    auto model = std::make_unique<kxTreeModel>();
    // Owned by the model, so both end together. In Warning mode a failed check is logged instead
    // of aborting, which is what lets keepTesterMessages() collect it.
    new QAbstractItemModelTester(model.get(), QAbstractItemModelTester::FailureReportingMode::Warning,
                                 model.get());
    LoadAnswers answers(model.get());
    model->InitData(&answers);
    // Answers arrive as events, so the wait has to keep them flowing. initModel() runs only after
    // both; on a timeout the test is marked failed and the model is returned without that step.
    const bool loaded = waitFor([&answers] { return answers.types.size() == 2; });
    EXPECT_TRUE(loaded) << "both reads answer";
    if (loaded)
        model->initModel();
    return model;
}

QStringList TreeTest::rowNames(const QAbstractItemModel &model, const QModelIndex &parent)
{
    QStringList names;
    for (int row = 0; row < model.rowCount(parent); ++row)
        names << model.index(row, 0, parent).data().toString();
    return names;
}

} // namespace kxdev_test
