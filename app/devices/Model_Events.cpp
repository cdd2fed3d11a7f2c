/*
 * Holds one event list for the process and copies each event into an item model as it is added.
 * getETModel creates the object on first use, and a static holder deletes it at exit. The event
 * objects are the lasting data; refresh can rebuild the rows from them.
 */
#include "Model_Events.h"

#include <QStandardItemModel>

#include <atomic>
#include <mutex>

#include "widgets/CXmlLanguage.h"
#include "Model_Event.h"

namespace {

std::mutex s_createMutex;
std::atomic<Model_Events *> s_model{nullptr};
std::atomic<bool> s_gone{false};

constexpr int kTimeHeaderText = 52;
constexpr int kEventHeaderText = 48;

struct ModelHolder
{
    ~ModelHolder()
    {
        // Set before the delete, so a later getETModel returns null instead of making a second
        // model.
        s_gone = true;
        delete s_model.exchange(nullptr);
    }
} s_holder;

} // namespace

Model_Events *Model_Events::getETModel()
{
    if (Model_Events *model = s_model.load())
        return model;
    std::lock_guard<std::mutex> lock(s_createMutex);
    if (s_gone)
        return nullptr;
    // Checked again under the lock, because another thread may have made the model while this one
    // waited.
    if (!s_model.load())
        s_model = new Model_Events;
    return s_model.load();
}

Model_Events::Model_Events() : m_model(new QStandardItemModel(this)) {}

Model_Events::~Model_Events() = default;

void Model_Events::addEvent(const QString &text)
{
    auto *event = new Model_Event(text, this);
    m_events.append(event);
    m_model->insertRow(0, event->toRowItems());
}

void Model_Events::refresh()
{
    // clear() also drops the headers, so they are set again before the rows.
    m_model->clear();
    m_model->setHorizontalHeaderItem(0, new QStandardItem(LoadStringFromID(kTimeHeaderText)));
    m_model->setHorizontalHeaderItem(1, new QStandardItem(LoadStringFromID(kEventHeaderText)));
    // Walks oldest to newest and inserts at row 0, so events A, B, C end up as C, B, A.
    for (const Model_Event *event : qAsConst(m_events))
        m_model->insertRow(0, event->toRowItems());
}
