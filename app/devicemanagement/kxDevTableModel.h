#pragma once

#include <QList>
#include <QPointer>
#include <QStringList>

#include "devices/kxDevTableModelBase.h"

class QAbstractProxyModel;
class QSortFilterProxyModel;
class QWidget;
class kxItemData;

/** The one channel table model of the process: the channels listed for the group tree item that the group
 *  editor showed last, with their group, device, name, online and recording state, and a sort proxy for
 *  the view. Rows are borrowed channel items of the group tree; a row goes when its item is destroyed.
 *  Deleting channels goes through the group tree model. GUI thread only. */
class kxDevTableModel : public kxDevTableModelBase
{
    Q_OBJECT
public:
    enum Column : int
    {
        ColNumber = 0,
        ColGroup = 1,
        ColDevice = 2,
        ColName = 3,
        ColOnline = 4,
        ColRecord = 5,
        ColModify = 6,
    };
    static constexpr int kOnlineRole = Qt::UserRole + 1;
    static constexpr int kRecordRole = Qt::UserRole + 2;
    /** The check column of the group editor's table: one past the last column, so no cell has a box. */
    static constexpr int kCheckColumn = 7;

    /** The instance, made on first use; null once the application object has gone. */
    static kxDevTableModel *getDevTableModel();
    /** A new sort proxy (the model's child) over the model, replacing the model's earlier one. */
    QAbstractItemModel *getTableModel();
    /** The table model behind a proxy; null for null or another model. */
    static kxDevTableModel *getProxySourceModel(QAbstractItemModel *proxy);
    /** The channel of an index of the model or of a proxy over it; null when invalid. */
    static kxItemData *channelAt(const QModelIndex &index);
    /** The channel behind an index of the model's proxy; null when invalid. */
    kxItemData *objectPointFromProxyIndex(const QModelIndex &proxyIndex) const;
    /** The index mapped through its own model (a proxy) to the source; invalid without a model. */
    static QModelIndex getSourceIndex(const QModelIndex &index);

    kxChannelData *objectPointFromIndex(const QModelIndex &sourceIndex) const override;
    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    /** Check-state role only: 0 unchecks, 2 checks the row's channel; the header state follows. */
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    void checkStateChange(Qt::CheckState state) override;
    QAbstractItemDelegate *createRowDelegate(int checkColumn, bool hideDelete,
                                             QAbstractItemView *view) override;

    /** Within a reset, the rows become list (its order); then the header state. */
    void updataChannelInfo(QList<kxChannelData *> list);
    /** Deletes the row's channel through the group tree (item, row, log) and the row. */
    void deleteChannelInfo(int row);
    /** Lists the checked channels with a device whose device has a live or playback session; true when
     *  there is one (getInUseChannels). */
    bool hasChInUse();
    QList<kxChannelData *> getInUseChannels() const;
    /** Removes the checked rows and deletes their channels in one request answered to receiver (event of
     *  the group-channel table). Nothing at all when no row is checked. */
    void deleteChannelsInfo(QObject *receiver);
    /** Within a reset, removes the channel's row, if any; the header state stays. */
    void delChnbydev(kxChannelData *channel);
    /** The channel of a model row; null outside the rows. */
    kxChannelData *getChnByRow(int row) const;
    /** The ids the last deleteChannelsInfo removed, in row order. */
    const QList<quint64> &deletingIds() const { return m_deletingIds; }

    /** The row handlers, on the channel shown in a row of view (a row of its model, the proxy): the
     *  channel settings dialog (text 61 without a device entry); the single delete with its question. */
    void modifyChannelOfRow(QAbstractItemView *view, int viewRow);
    void deleteChannelOfRow(QAbstractItemView *view, int viewRow);

private:
    explicit kxDevTableModel(QObject *parent = nullptr);
    /** Counts the checked rows and emits dataChangeToheader. */
    void analyseDataChange();
    void watch(kxChannelData *channel);
    void onChannelDestroyed(QObject *channel);
    int sourceRowOf(QAbstractItemView *view, int viewRow) const;
    static bool channelInUse(kxChannelData *channel);

    QStringList m_labels;
    QList<kxChannelData *> m_rows;
    QPointer<QSortFilterProxyModel> m_proxy;
    QList<quint64> m_deletingIds;
    QList<QPointer<kxChannelData>> m_inUse;
};
