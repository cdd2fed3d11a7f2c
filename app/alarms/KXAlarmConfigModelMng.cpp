/*
 * Keeps the alarm strategies and their per-type configurations in two lists that mirror the
 * database. The constructor loads both lists through the table classes and passes the channel
 * assignments to the group tree. Adding or deleting a strategy runs its SQL first and changes the
 * lists only when that succeeded. A configuration is tied to its strategy by StrategyID alone, so
 * lookups scan the list and compare IDs. The shared manager is made on demand and deleted by a Qt
 * post routine.
 */
#include "KXAlarmConfigModelMng.h"

#include <QCoreApplication>
#include <QListWidget>
#include <QMutex>

#include <atomic>

#include "widgets/CXmlLanguage.h"
#include "KXAlarmConfig.h"
#include "KXAlarmConfigStrategy.h"
#include "KXAlarmConfigStrategyTable.h"
#include "KXAlarmConfigTable.h"
#include "KXChannelAlarmStrategyTable.h"
#include "widgets/Model_MsgHelper.h"
#include "shell/Model_ServiceLocator.h"
#include "devices/kxChannelData.h"
#include "devices/kxTreeModel.h"

namespace {

// Read without the mutex on the fast path; it is set and cleared only under g_managerMutex.
std::atomic<KXAlarmConfigModelMng *> g_manager{nullptr};
// Never goes back to false, so a call after the deletion gets null instead of a second manager.
std::atomic<bool> g_deleted{false};
QMutex g_managerMutex;

void deleteManager()
{
    QMutexLocker lock(&g_managerMutex);
    g_deleted = true;
    // The exchange clears the pointer before the destructor runs, so the lock-free read no longer
    // hands out a manager that is being destroyed.
    delete g_manager.exchange(nullptr);
}

void showText(int id)
{
    Msg() << LoadStringFromID(id);
}

} // namespace

constexpr ALARM_TYPE KXAlarmConfigModelMng::kConfigTypes[];

KXAlarmConfigModelMng::KXAlarmConfigModelMng(QObject *parent) : QObject(parent)
{
    // The table classes return objects without a parent; setParent makes this manager delete them
    // with itself.
    m_strategies = KXAlarmConfigStrategyTable().getAllStrategy();
    for (KXAlarmConfigStrategy *strategy : qAsConst(m_strategies))
        strategy->setParent(this);
    m_configs = KXAlarmConfigTable().getAllStrategys();
    for (KXAlarmConfig *config : qAsConst(m_configs))
        config->setParent(this);
    const QList<KXChannelAlarmStrategy> assignments =
        KXChannelAlarmStrategyTable().getAllChannelAlarmStrategys();
    // Without a group tree the assignments just read are dropped; nothing here keeps them for
    // later.
    if (kxTreeModel *tree = Model_ServiceLocator::getGroupModel())
        tree->initTreeForAlarmCOnfigStategyIDs(assignments);
}

KXAlarmConfigModelMng::~KXAlarmConfigModelMng() = default;

KXAlarmConfigModelMng *KXAlarmConfigModelMng::getAlarmConfigModelMng()
{
    if (KXAlarmConfigModelMng *made = g_manager.load())
        return made;
    QMutexLocker lock(&g_managerMutex);
    if (g_deleted)
        return nullptr;
    // Checked again under the lock, because another thread may have made the manager between the
    // first load and this point.
    if (!g_manager.load()) {
        g_manager = new KXAlarmConfigModelMng;
        qAddPostRoutine(&deleteManager);
    }
    return g_manager.load();
}

void KXAlarmConfigModelMng::changeAlarmConfigStrategysToListWidget(QListWidget *list)
{
    // Runs before the null check on list, so even a call with a null list seeds an empty store.
    if (m_strategies.isEmpty())
        addAlarmConfigStrategy(LoadStringFromID(502).arg(1));
    if (!list)
        return;
    // Items follow the order of m_strategies: in a list that started empty, and with no null
    // entries, the row equals the position that getAlarmConfig and delAlarmConfigStrategy take.
    for (const KXAlarmConfigStrategy *strategy : qAsConst(m_strategies)) {
        if (!strategy)
            continue;
        auto *item = new QListWidgetItem(strategy->Name);
        // Replaces the default item flags, which would also allow dragging.
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        item->setSizeHint(QSize(0, 25));
        list->addItem(item);
    }
}

KXAlarmConfigStrategy *KXAlarmConfigModelMng::addAlarmConfigStrategy(const QString &name)
{
    auto *strategy = new KXAlarmConfigStrategy(this);
    strategy->Name = name;
    if (!KXAlarmConfigStrategyTable().addAlarmConfigStrateg(strategy)) {
        showText(503);
        delete strategy;
        return nullptr;
    }
    m_strategies.append(strategy);
    // Must come after the insert, which sets the ID that the configurations are stored under.
    addAlarmConfig(strategy);
    return strategy;
}

bool KXAlarmConfigModelMng::addAlarmConfig(KXAlarmConfigStrategy *strategy)
{
    if (!strategy)
        return false;
    KXAlarmConfigTable table;
    int stored = 0;
    for (ALARM_TYPE type : kConfigTypes) {
        auto *config = new KXAlarmConfig(strategy->ID, this);
        config->AlarmType = type;
        if (table.addAlarmStrategy(config)) {
            m_configs.append(config);
            ++stored;
        } else {
            delete config;
        }
    }
    // All or nothing in memory: if three inserts succeed and one fails, stored is 3 instead of 4,
    // and delAlarmConfig drops those three again.
    if (stored == int(std::size(kConfigTypes)))
        return true;
    showText(504);
    delAlarmConfig(strategy);
    return false;
}

bool KXAlarmConfigModelMng::delAlarmConfigStrategy(int position)
{
    if (position < 0 || position >= m_strategies.size()) {
        showText(113);
        return false;
    }
    KXAlarmConfigStrategy *strategy = m_strategies.at(position);
    // The row goes first: if the statement fails, both lists are still complete and the strategy
    // stays usable.
    if (!strategy || !KXAlarmConfigStrategyTable().delAlarmConfigStrateg(strategy)) {
        showText(55);
        return false;
    }
    // Once its row is gone the strategy leaves the list, however many configurations it had in memory.
    delAlarmConfig(strategy);
    // Reads the strategy's ID, so it has to run before the delete below. Its result does not
    // affect the return value.
    KXAlarmConfigTable().delAlarmStrategy(strategy->ID);
    m_strategies.removeAt(position);
    delete strategy;
    return true;
}

bool KXAlarmConfigModelMng::delAlarmConfig(const KXAlarmConfigStrategy *strategy)
{
    if (!strategy)
        return false;
    int dropped = 0;
    // Runs backwards because takeAt shifts only the entries behind i, which have been visited
    // already.
    for (int i = m_configs.size() - 1; i >= 0; --i) {
        if (m_configs.at(i)->StrategyID == strategy->ID) {
            delete m_configs.takeAt(i);
            ++dropped;
        }
    }
    return dropped > 2;
}

QList<KXAlarmConfig *> KXAlarmConfigModelMng::getAlarmConfig(int position)
{
    QList<KXAlarmConfig *> found;
    if (position < 0 || position >= m_strategies.size() || !m_strategies.at(position))
        return found;
    const quint64 id = m_strategies.at(position)->ID;
    for (KXAlarmConfig *config : qAsConst(m_configs)) {
        if (config->StrategyID == id)
            found.append(config);
    }
    // Mixed ownership: stored entries belong to the manager, fillers have no parent and belong to
    // the caller, and ID 0 tells them apart. With three stored configurations one filler is added.
    while (found.size() < int(std::size(kConfigTypes)))
        found.append(new KXAlarmConfig(id, nullptr));
    return found;
}

bool KXAlarmConfigModelMng::SaveAlarmConfig(const KXAlarmConfig *config)
{
    return KXAlarmConfigTable().modifyAlarmStrategy(config);
}

KXAlarmConfig *KXAlarmConfigModelMng::getAlarmCoconfig(const kxChannelData *channel, ALARM_TYPE type) const
{
    if (!channel)
        return nullptr;
    // The first match in list order wins if a strategy has two configurations of the same type.
    for (KXAlarmConfig *config : m_configs) {
        if (config->StrategyID == channel->getAlarmStrategyID() && config->AlarmType == type)
            return config;
    }
    return nullptr;
}

QList<KXAlarmConfig *> KXAlarmConfigModelMng::getAlarmCoconfigs(const kxChannelData *channel) const
{
    QList<KXAlarmConfig *> found;
    if (!channel)
        return found;
    for (KXAlarmConfig *config : m_configs) {
        if (config->StrategyID == channel->getAlarmStrategyID())
            found.append(config);
    }
    return found;
}

KXAlarmConfigStrategy *KXAlarmConfigModelMng::SearchAlarmStrategyById(quint64 id) const
{
    for (KXAlarmConfigStrategy *strategy : m_strategies) {
        if (strategy && strategy->ID == id)
            return strategy;
    }
    return nullptr;
}
