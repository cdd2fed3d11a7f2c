#pragma once

#include "widgets/CheckBoxHeaderView.h"
#include "TableView.h"
#include "widgets/TableViewSortProxy.h"

/** The group editor's channel table: the header box and the rows' boxes kept in step, sorting on header
 *  clicks, and the row buttons of device management when it offers them. */
class CheckBoxTableView : public TableView
{
    Q_OBJECT
public:
    static constexpr int kCheckColumn = 7;

    explicit CheckBoxTableView(QWidget *parent = nullptr);

    void setModelAndDelegate(QAbstractItemModel *model, int checkColumn, bool hideDelete, int keptColumn);
    CheckBoxHeaderView *getHeaderView() const { return m_header; }

public slots:
    void checkStateChange(Qt::CheckState state);
    void headerCheckBoxChange(Qt::CheckState state);
    void sortByColumnRes(int column);

private:
    CheckBoxHeaderView *m_header;
};
