#pragma once

#include <QList>
#include <QObject>

class Model_Event;
class QStandardItemModel;

/** The process-wide list of time-stamped event texts, mirrored newest first into an item model of two
 *  columns (time, text) that the alarm bar's event table shows. GUI thread only. */
class Model_Events : public QObject
{
    Q_OBJECT
public:
    /** The one model, made on first use; null once it has been destroyed at process exit. */
    static Model_Events *getETModel();
    ~Model_Events() override;

    /** Keeps a new event and shows it in row 0. */
    void addEvent(const QString &text);
    /** Rebuilds the item model: headers (texts 52 and 48), then every event, newest first. */
    void refresh();

    QStandardItemModel *itemModel() const { return m_model; }
    const QList<Model_Event *> &events() const { return m_events; }

private:
    Model_Events();

    QList<Model_Event *> m_events;
    QStandardItemModel *m_model;
};
