#pragma once

#include <QList>
#include <QMap>
#include <QObject>

#include "KXView.h"

/** Accessor of the saved-view tables TView and TViewChannel. Holds nothing between calls. Every call waits
 *  for the database thread except the two view deletions, which are queued; deleting a view deletes its
 *  cells with it. Views returned belong to the caller and live on the calling thread.
 *  Thread: not the database thread. */
class KXViewTable : public QObject
{
    Q_OBJECT
public:
    explicit KXViewTable(QObject *parent = nullptr);
    ~KXViewTable() override;

    /** Inserts the view row (not its cells) and gives the view its id. True when the id is above 0 after. */
    bool addView(KXView &view);
    /** Stores name, layout, dwell time and cruise plan id. Returns whether the UPDATE succeeded. */
    bool modView(const KXView &view);
    /** Queues the deletion of one view; returns true. */
    bool delView(long long viewId);
    /** Queues the deletion of every view of a cruise plan. */
    void delViewEx(long long cruisePlanId);
    /** The plain views (cruise plan id -1), in creation order, without their cells. */
    QList<KXView *> getViews();
    /** Appends the views of a cruise plan to the list, in creation order. */
    void getViewsEx(QList<KXView *> &views, long long cruisePlanId);
    /** Writes all cells of the view in one statement; true without cells. */
    bool addViewChs(const KXView &view);
    /** Empties the map, then reads the view's cells into it (a later row for a cell replaces an earlier). */
    void getViewChs(QMap<long long, ViewChInfo> &cells, long long viewId);
    /** Replaces the stored cells of the view with its cells, in one transaction: on failure the old cells
     *  stay. */
    bool modViewChs(const KXView &view);
};
