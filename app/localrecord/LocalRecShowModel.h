#pragma once

#include <QAbstractTableModel>
#include <QMap>
#include <QPointer>
#include <QStringList>

class kxChannelData;
class localrecordscheduleModelMng;

/** The channels that take part in local recording: device, channel, stream type and strategy, one row per
 *  channel item id in id order. It follows the recorder's channel list: the group tree fills it at start,
 *  the recorder adds and removes channels. A channel that goes away shows an empty row until it is
 *  removed. Thread: GUI thread. */
class LocalRecShowModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column : int
    {
        ColNumber = 0,
        ColDevice,
        ColChannel,
        ColStream,
        ColStrategy,
    };

    /** The process's model, made on the first call; null once the application object has gone. */
    static LocalRecShowModel *getRecShowModel();

    /** strategies: where stream type and strategy name come from; null asks the service registry at
     *  each look-up. */
    explicit LocalRecShowModel(QObject *parent = nullptr,
                               const localrecordscheduleModelMng *strategies = nullptr);
    ~LocalRecShowModel() override;

    /** Adds every channel of channels that has a strategy and on which the current user may edit the
     *  local record schedule, then resets the model. */
    void Initdata(const QMap<quint64, kxChannelData *> &channels);
    /** Adds the channel's row unless its item id has one; an existing row stays as it is. */
    void insertNewRow(kxChannelData *channel);
    /** Removes the channel's row and resets the model; nothing when it has none. */
    void removeitem(kxChannelData *channel);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

public slots:
    /** insertNewRow, then a model reset. */
    void InsertRecChnInfo(kxChannelData *channel);

private:
    const localrecordscheduleModelMng *strategies() const;

    QStringList m_headers;
    QMap<quint64, QPointer<kxChannelData>> m_rows;
    const localrecordscheduleModelMng *m_strategies = nullptr;
};
