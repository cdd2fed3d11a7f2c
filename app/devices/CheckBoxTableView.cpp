/*
 * Keeps the header's check box and the boxes of the rows in step, and sorts on header clicks. A
 * click on the header box goes to the source model; the model's own report travels the other way,
 * through headerCheckBoxChange, to the header. That second path exists only after
 * setModelAndDelegate, so the model has to be set there.
 */
#include "CheckBoxTableView.h"

#include "kxDevTableModelBase.h"

CheckBoxTableView::CheckBoxTableView(QWidget *parent)
    : TableView(parent), m_header(new CheckBoxHeaderView(kCheckColumn, Qt::Horizontal, this))
{
    setHorizontalHeader(m_header);
    connect(m_header, &CheckBoxHeaderView::checkStateChange, this, &CheckBoxTableView::checkStateChange);
    connect(m_header, &QHeaderView::sectionClicked, this, &CheckBoxTableView::sortByColumnRes);
    m_header->setMouseTracking(true);
    m_header->installEventFilter(this);
    m_header->setStretchLastSection(true);
    m_header->setSortIndicatorShown(true);
    setMouseTracking(true);
}

void CheckBoxTableView::setModelAndDelegate(QAbstractItemModel *model, int checkColumn, bool hideDelete,
                                            int keptColumn)
{
    setModel(model);
    // Looked up after setModel, so that the new model is the one connected; UniqueConnection keeps
    // a second call with the same model from doubling the report.
    if (kxDevTableModelBase *source = sourceTableModel())
        connect(source, &kxDevTableModelBase::dataChangeToheader, this,
                &CheckBoxTableView::headerCheckBoxChange, Qt::UniqueConnection);
    installRowDelegate(checkColumn, hideDelete, keptColumn);
}

void CheckBoxTableView::checkStateChange(Qt::CheckState state)
{
    if (kxDevTableModelBase *source = sourceTableModel())
        source->checkStateChange(state);
}

void CheckBoxTableView::headerCheckBoxChange(Qt::CheckState state)
{
    m_header->setCheckState(state);
}

void CheckBoxTableView::sortByColumnRes(int column)
{
    sortByColumn(column, m_header->sortIndicatorOrder());
}
