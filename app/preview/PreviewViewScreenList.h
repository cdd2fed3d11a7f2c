#pragma once

#include <QListWidget>

class KXView;

/** The saved-view list of the live-view page: one row per stored view; asks the page to open a view.
 *  Thread: GUI thread. */
class PreviewViewScreenList : public QListWidget
{
    Q_OBJECT
public:
    explicit PreviewViewScreenList(QWidget *parent = nullptr);
    ~PreviewViewScreenList() override;

signals:
    void switchScreenView(KXView *view);
};
