#pragma once

#include <QFrame>

class QAction;
class QHBoxLayout;
class QLineEdit;

/** A one-line search field with a search icon at its right that asks for a search of a non-empty text.
 *  GUI thread only. */
class Widget_SearchBox : public QFrame
{
    Q_OBJECT
public:
    explicit Widget_SearchBox(QWidget *parent = nullptr);

    QLineEdit *edit() const { return m_edit; }
    QAction *searchAction() const { return m_search; }

public slots:
    void searchBtnClicked();

signals:
    void searchRequest(const QString &text);

private:
    QHBoxLayout *m_layout;
    QLineEdit *m_edit;
    QAction *m_search;
};
