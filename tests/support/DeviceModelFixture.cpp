/*
 * Fills a test database through an external tool and loads the device list and its two trees from
 * it. Devices are added before load, which makes the models, points the shared item sources and
 * kit services at them, starts the loads and builds the trees once the answers are in. TearDown
 * withdraws those pointers before the models go. ModelTesterWarnings swaps the Qt message handler
 * while it lives and gathers the model tester's messages in statics shared with the handler.
 */
#include "support/DeviceModelFixture.h"

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSet>

#include "settings/DataBaseWrap.h"
#include "devicemanagement/KXEquipmentModel.h"
#include "settings/KXEventTypes.h"
#include "support/LoadAnswers.h"
#include "widgets/KXKitServices.h"
#include "shell/Model_ServiceLocator.h"
#include "settings/QDataBaseEvent.h"
#include "devices/kxRealDevTreeModel.h"
#include "devices/kxTreeModel.h"

namespace kxtest {

namespace {

constexpr int kToolTimeoutMs = 60000;

QString runProgram(const QString &program, const QStringList &arguments, int *exitCode = nullptr)
{
    QProcess tool;
    tool.start(program, arguments);
    tool.waitForFinished(kToolTimeoutMs);
    // A program that crashed has no exit code of its own and is reported as -1.
    if (exitCode)
        *exitCode = tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

// A message handler is a plain function and can carry no state, so the collected texts and the
// replaced handler live in function-level statics.
QStringList &testerWarnings()
{
    static QStringList warnings;
    return warnings;
}

QtMessageHandler &previousHandler()
{
    static QtMessageHandler handler = nullptr;
    return handler;
}

// Messages of the model tester's category are kept and go no further; all others pass on to the
// handler that was installed before. The category can be null, so it is tested before the
// comparison.
void collectTesterWarnings(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (context.category && qstrcmp(context.category, "qt.modeltest") == 0) {
        testerWarnings() << text;
        return;
    }
    if (previousHandler())
        previousHandler()(type, context, text);
}

} // namespace

void DeviceModelTest::TearDown()
{
    // The installed functions capture this fixture and read its model pointers, so they are
    // withdrawn before the models are deleted. m_realDevices was built with pointers to the other
    // two and therefore goes first.
    KXKitServices::setTreeSources({});
    KXItemSources sources = KXItemSources::get();
    sources.groupModel = nullptr;
    sources.realDevModel = nullptr;
    sources.deviceList = nullptr;
    KXItemSources::set(sources);
    m_realDevices.reset();
    m_groups.reset();
    m_devices.reset();
    ShellTest::TearDown();
}

int DeviceModelTest::addDevice(const QString &name, int channels, int port, const QString &vendor)
{
    // The tool takes the password from a file, written here into the test's database folder. If
    // the file cannot be opened the tool is not run and the result is -1.
    const QString secret = m_dbDir.filePath(QStringLiteral("secret"));
    QFile file(secret);
    if (!file.open(QIODevice::WriteOnly))
        return -1;
    file.write("s3cret\n");
    file.close();
    int code = -1;
    QStringList args{QStringLiteral("add-device"),      m_dbFile,
                     QStringLiteral("--name"),          name,
                     QStringLiteral("--address"),       QStringLiteral("127.0.0.1"),
                     QStringLiteral("--port"),          QString::number(port),
                     QStringLiteral("--user"),          QStringLiteral("admin"),
                     QStringLiteral("--password-file"), secret,
                     QStringLiteral("--channels"),      QString::number(channels)};
    if (!vendor.isEmpty())
        args << QStringLiteral("--vendor") << vendor;
    runProgram(QStringLiteral(KX_DB_TOOL), args, &code);
    return code;
}

quint64 DeviceModelTest::deviceId(const QString &name) const
{
    // Output that is not a number, such as an empty result, gives 0.
    return sql(QStringLiteral("SELECT ID FROM TDevice WHERE Name = '%1'").arg(name)).toULongLong();
}

void DeviceModelTest::load()
{
    registry();
    m_devices = std::make_unique<KXEquipmentModel>();
    m_groups = std::make_unique<kxTreeModel>();
    m_realDevices = std::make_unique<kxRealDevTreeModel>(m_devices.get(), m_groups.get());
    // The links run both ways: the device tree needs the list when it is made, so the list gets
    // its trees afterwards.
    m_devices->setTrees(m_groups.get(), m_realDevices.get());
    // What the registry hands the device entries, here the test's own models.
    KXItemSources sources = KXItemSources::get();
    sources.groupModel = [this] { return m_groups.get(); };
    sources.realDevModel = [this] { return m_realDevices.get(); };
    sources.deviceList = [this]() -> KXDeviceList * { return m_devices.get(); };
    KXItemSources::set(sources);
    KXKitServices::setTreeSources({[this] { return static_cast<KXGroupTree *>(m_groups.get()); },
                                   [this] { return static_cast<KXDeviceTree *>(m_realDevices.get()); },
                                   &Model_ServiceLocator::getChName});

    LoadAnswers answers;
    m_devices->InitData(&answers);
    m_groups->InitData(&answers);
    const QSet<int> expected{kxEventType(KXEvDbDevice), kxEventType(KXEvDbGroup),
                             kxEventType(KXEvDbGroupChannel)};
    // The answers arrive while waiting. Three answers with one type twice would end the wait but
    // fail the set comparison below. A failed ASSERT leaves only this function, so the test itself
    // goes on unless it checks for fatal failures.
    ASSERT_TRUE(waitUntil([&answers] { return answers.types.size() >= 3; }, 20000));
    ASSERT_EQ(QSet<int>(answers.types.begin(), answers.types.end()), expected);
    // Answers may come in any order, so each type picks its own step: device rows go to the list,
    // both kinds of group rows to the group tree. The trees are built only after all three are
    // copied.
    for (int type : qAsConst(answers.types)) {
        if (type == kxEventType(KXEvDbDevice))
            m_devices->InitListParam();
        else
            m_groups->copyLoadedRows(type);
    }
    m_groups->initModel();
    m_realDevices->initDeviceModel();
}

void DeviceModelTest::drainDatabase()
{
    // The job does nothing itself; it is sent for its place behind the jobs queued earlier.
    DataBaseWrap::getDbWrap()->sendSqlexec([](QSqlQuery *, bool) {});
}

// Each row is followed at once by its own children, taken from column 0. A row A with a child B
// gives "A", then "  B".
QStringList DeviceModelTest::rows(const QAbstractItemModel &model, const QModelIndex &parent, int depth)
{
    QStringList out;
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        out << QString(depth * 2, QLatin1Char(' ')) + index.data().toString();
        out << rows(model, index, depth + 1);
    }
    return out;
}

ModelTesterWarnings::ModelTesterWarnings()
{
    testerWarnings().clear();
    // Two of these objects must not overlap: the second would store the collector as its own
    // previous handler, and passing a message on would then call itself without end.
    previousHandler() = qInstallMessageHandler(&collectTesterWarnings);
}

ModelTesterWarnings::~ModelTesterWarnings()
{
    qInstallMessageHandler(previousHandler());
}

QStringList ModelTesterWarnings::take()
{
    // Hands the list over and leaves it empty, so the next call returns only later warnings.
    return std::exchange(testerWarnings(), QStringList());
}

} // namespace kxtest
