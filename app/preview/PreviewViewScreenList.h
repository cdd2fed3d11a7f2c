#pragma once

#include <QListWidget>
#include <QMap>
#include <QPoint>

class KXView;
class ListWidgetItem;

/** The live-view page's list of plain saved views (views of cruise plans are not listed), one row each in
 *  the order added. A left double click on a row asks the page to show its view; the row's buttons rename
 *  and delete the view in the database. The list owns its views (as their Qt parent); a deleted view stays
 *  alive with the list, since the page may still show it. Filled once when built; views stored elsewhere
 *  later are not noticed. GUI thread only. */
class PreviewViewScreenList : public QListWidget
{
    Q_OBJECT
public:
    /** Reads the stored plain views with their cells and lists them. Blocks: on the database thread. */
    explicit PreviewViewScreenList(QWidget *parent = nullptr);
    ~PreviewViewScreenList() override;

    /** Asks for a name (refusing those listed), then stores the view and its cells and lists it. On cancel or
     *  a database failure nothing stays stored and the view is deleted.
     *  Ownership: takes view (without parent), its layout and cells filled. */
    void addScreenViewItem(KXView *view);
    /** Makes the row of view; the caller enters it into viewMap. */
    ListWidgetItem *addScreenViewItemSub(KXView *view);

    /** Watches the rows: a left double click asks for the row's view, entering and leaving show and hide its
     *  buttons. Consumes nothing. */
    bool eventFilter(QObject *watched, QEvent *event) override;

    /** The listed views in row order. */
    QList<KXView *> views() const;

    QMap<ListWidgetItem *, KXView *> viewMap;

public slots:
    /** Renames (modify) or deletes the view of the row whose button sent the request. */
    void ModifyOrDelItemRsp(QPoint globalPos, bool modify);

signals:
    void switchScreenView(KXView *view);

private:
    void renameView(ListWidgetItem *row, KXView *view);
    void deleteView(ListWidgetItem *row, KXView *view);
    QListWidgetItem *listItemOf(ListWidgetItem *row) const;
};
