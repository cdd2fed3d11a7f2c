#pragma once

#include <QPoint>
#include <QString>
#include <QWidget>

#include <memory>

namespace Ui {
class ListWidgetItem;
}

/** One row of the saved-view list: the layout picture, the view's name and, while the pointer is over the
 *  row (unless made without them), a rename and a delete button. GUI thread only. */
class ListWidgetItem : public QWidget
{
    Q_OBJECT
public:
    /** noOpButtons: the two buttons never show. */
    ListWidgetItem(QString iconPath, QString name, bool noOpButtons, QWidget *parent = nullptr);
    ~ListWidgetItem() override;

    /** Shows or hides the rename and delete buttons. */
    void ShowOrHideOpBtn(bool show);
    void setViewName(QString name);
    QString viewName() const { return m_strViewName; }
    bool noOpButtons() const { return m_bNoOpButtons; }

signals:
    /** The rename (modify true) or delete button at globalPos was clicked. */
    void modifyOrDelReq(QPoint globalPos, bool modify);

private:
    std::unique_ptr<Ui::ListWidgetItem> m_ui;
    bool m_bNoOpButtons;
    QString m_strViewName;
};
