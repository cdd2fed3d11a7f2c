// The device-list import of chained groups (each group the parent of the next, as a hostile file holds
// them) into a fresh copy of the shipped database: the time from importDev to importFinished, with the
// longest turn of the GUI thread's event loop meanwhile, against a plain sqlite3 transaction of prepared
// INSERTs writing the same rows (the same bounded parents) into the same schema. Both print per size.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <memory>

#include "settings/DataBaseWrap.h"
#include "settings/QDataBaseEvent.h"
#include "settings/kxDataBase.h"
#include "devices/kxGroupData.h"
#include "devices/kxTreeModel.h"

namespace {

void ensureApplication()
{
    static int argc = 1;
    static char name[] = "kxdeviceimport_bench";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

// Hands the start-up reads to the model as the registry does.
class LoadAnswers : public QObject
{
public:
    explicit LoadAnswers(kxTreeModel *model) : m_model(model) {}
    int answers = 0;

protected:
    void customEvent(QEvent *event) override
    {
        if (!dynamic_cast<QDataBaseEvent *>(event))
            return;
        ++answers;
        m_model->copyLoadedRows(int(event->type()));
    }

private:
    kxTreeModel *m_model;
};

// A fresh copy of the shipped database in its own folder.
struct FreshDatabase
{
    QTemporaryDir dir;
    QString file = dir.filePath(QStringLiteral("kxclient.db"));
    bool ok = QFile::copy(QStringLiteral(KX_DEFAULT_DB), file) &&
              QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
};

std::unique_ptr<kxTreeModel> loadModel(const QString &file)
{
    kxDataBase::setDatabaseFile(file);
    auto model = std::make_unique<kxTreeModel>();
    LoadAnswers answers(model.get());
    model->InitData(&answers);
    while (answers.answers < 2)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    model->initModel();
    return model;
}

void stageChain(kxTreeModel &model, int count)
{
    for (int level = 1; level <= count; ++level) {
        auto *group = new kxGroupData();
        group->setID(100000 + quint64(level));
        group->m_nParentID = level == 1 ? 1 : 100000 + quint64(level - 1);
        group->setTreeItemName(QStringLiteral("g%1").arg(level));
        model.stageImportGroup(group);
    }
}

void BM_ModelImport(benchmark::State &state)
{
    ensureApplication();
    const int count = int(state.range(0));
    double longestTurnMs = 0;
    double jobMs = 0;
    double firstRowMs = 0;
    for (auto _ : state) {
        FreshDatabase db;
        if (!db.ok) {
            state.SkipWithError("no copy of the shipped database");
            break;
        }
        std::unique_ptr<kxTreeModel> model = loadModel(db.file);
        stageChain(*model, count);
        bool ended = false;
        bool stored = false;
        QObject::connect(model.get(), &kxTreeModel::importFinished, [&](bool ok) {
            ended = true;
            stored = ok;
        });
        // A turn of the event loop: the time between two runs of a zero timer.
        QElapsedTimer turns;
        QTimer tick;
        tick.setInterval(0);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            longestTurnMs = std::max(longestTurnMs, turns.nsecsElapsed() / 1e6);
            turns.restart();
        });
        QElapsedTimer clock;
        // The database job's share: its first row and its end, seen on the database thread.
        std::atomic<qint64> firstRowNs{-1};
        std::atomic<qint64> jobEndNs{0};
        QObject::connect(
            model.get(), &kxTreeModel::importProgress, model.get(),
            [&](int done, int) {
                if (done == 0)
                    firstRowNs = clock.nsecsElapsed();
            },
            Qt::DirectConnection);
        QObject::connect(
            model.get(), &kxTreeModel::importDBEnd, model.get(),
            [&](bool) { jobEndNs = clock.nsecsElapsed(); }, Qt::DirectConnection);
        clock.start();
        turns.start();
        tick.start();
        if (!model->importDev()) {
            state.SkipWithError("import not started");
            break;
        }
        while (!ended)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        tick.stop();
        jobMs = std::max(jobMs, jobEndNs / 1e6);
        firstRowMs = std::max(firstRowMs, firstRowNs / 1e6);
        if (!stored) {
            state.SkipWithError("import rolled back");
            break;
        }
        model.reset();
        DataBaseWrap::releaseDbWrap();
    }
    state.counters["groups"] = count;
    state.counters["longest_gui_turn_ms"] = longestTurnMs;
    state.counters["first_row_ms"] = firstRowMs;
    state.counters["job_end_ms"] = jobMs;
}
BENCHMARK(BM_ModelImport)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(20000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_PlainSqliteInsert(benchmark::State &state)
{
    const int count = int(state.range(0));
    for (auto _ : state) {
        FreshDatabase db;
        sqlite3 *handle = nullptr;
        if (!db.ok || sqlite3_open(QFile::encodeName(db.file).constData(), &handle) != SQLITE_OK) {
            sqlite3_close(handle);
            state.SkipWithError("no copy of the shipped database");
            break;
        }
        QElapsedTimer clock;
        clock.start();
        sqlite3_exec(handle, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_stmt *insert = nullptr;
        sqlite3_prepare_v2(handle, "INSERT INTO TGroup(Name, parentID) VALUES(?, ?)", -1, &insert, nullptr);
        // The parents the import gives the chain: each level's group, down to the bound.
        sqlite3_int64 parentAboveBound = 1;
        sqlite3_int64 previous = 1;
        bool ok = insert != nullptr;
        for (int level = 1; ok && level <= count; ++level) {
            const QByteArray name = "g" + QByteArray::number(level);
            const sqlite3_int64 parent = level <= kxTreeModel::kMaxImportDepth ? previous : parentAboveBound;
            sqlite3_bind_text(insert, 1, name.constData(), name.size(), SQLITE_TRANSIENT);
            sqlite3_bind_int64(insert, 2, parent);
            ok = sqlite3_step(insert) == SQLITE_DONE;
            sqlite3_reset(insert);
            if (level == kxTreeModel::kMaxImportDepth - 1)
                parentAboveBound = sqlite3_last_insert_rowid(handle);
            previous = sqlite3_last_insert_rowid(handle);
        }
        sqlite3_finalize(insert);
        ok = sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK && ok;
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        sqlite3_close(handle);
        if (!ok) {
            state.SkipWithError("insert failed");
            break;
        }
    }
    state.counters["groups"] = count;
}
BENCHMARK(BM_PlainSqliteInsert)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(20000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
