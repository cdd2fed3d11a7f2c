#pragma once

#include <QFrame>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>

class QListWidget;
class QListWidgetItem;

/** Pop-up check list of one device's face groups under an item for all groups; the search page reads the
 *  IDs of the checked groups. The all item is checked exactly when every group is; checking or clearing it
 *  does the same to every group. Thread: GUI thread. */
class AlarmGrpWidget : public QFrame
{
    Q_OBJECT
public:
    explicit AlarmGrpWidget(QWidget *parent = nullptr);
    ~AlarmGrpWidget() override;

    /** Replaces the group items by one checked item per group ("Name"), in ascending order of group ID. */
    void updateAlarmGrpItem(const QMap<qint64, QJsonObject> &groups);
    /** Appends the ID of every checked group, in list order; ids is not cleared. */
    void getCheckedItems(QList<qint64> &ids) const;
    QListWidget *list() const { return m_pListAlarmGrp; }

public slots:
    void OnListItemClicked(QListWidgetItem *item);

private:
    QListWidgetItem *makeItem(const QString &text);

    QListWidget *m_pListAlarmGrp = nullptr;
    QHash<QListWidgetItem *, qint64> m_groupIds;
    Qt::CheckState m_allState = Qt::Checked; ///< the state this widget last gave the all item
};
