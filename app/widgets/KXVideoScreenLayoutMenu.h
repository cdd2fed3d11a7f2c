#pragma once

#include <QFrame>
#include <QMap>

class QGridLayout;
class QToolButton;

/** The pop-up from which the operator picks a split-screen layout: one tool button per layout with its
 *  picture and view count. It only reports the chosen layout index; the page that opens it applies it.
 *  Pages that support fewer views hide the larger entries with setLayoutNums.
 *  Thread: GUI thread. */
class KXVideoScreenLayoutMenu : public QFrame
{
    Q_OBJECT
public:
    static constexpr int kEntryCount = 18;

    explicit KXVideoScreenLayoutMenu(QWidget *parent = nullptr);
    ~KXVideoScreenLayoutMenu() override;

    /** Hides the entries with more than n views (for good) and resizes the pop-up to the rest. */
    void setLayoutNums(int n);
    /** The entry button of a layout index, or null. */
    QToolButton *entry(int index) const;
    /** Views of the entry of a layout index; 0 for an index without entry. */
    static int entryViews(int index);

signals:
    void currentIndexChanged(int index);

public slots:
    void layout1Response();
    void layout4Response();
    void layout6Response();
    void layout8Response();
    void layout9Response();
    void layout10Response();
    void layout101Response();
    void layout13Response();
    void layout131Response();
    void layout14Response();
    void layout16Response();
    void layout17Response();
    void layout19Response();
    void layout22Response();
    void layout25Response();
    void layout32Response();
    void layout64Response();
    void layout128Response();

private:
    void setupUi();
    void Init();

    QGridLayout *gridLayout = nullptr;
    QToolButton *m_buttons[kEntryCount] = {};
    QMap<QToolButton *, int> m_views;
};
