#pragma once

#include <QList>
#include <QWidget>

class HomeToolButton;
class QFrame;
class QLabel;
class QToolButton;

/** The control panel of account-login mode: a tile per page kind of the operation and the configuration
 *  group (KXPages.h), and an information bar that describes the tile under the mouse. Tiles follow the
 * account's rights, the customer flags and which pages are registered; they are worked out again after every
 *  login. The tiles and their pictures are made when the page first shows or is first asked for a
 *  tile: at start-up the live view covers it. GUI thread only. */
class KXHomepage : public QWidget
{
    Q_OBJECT
public:
    explicit KXHomepage(QWidget *parent = nullptr);
    ~KXHomepage() override;

    /** Applies the visibility rules from scratch. */
    void CheckBasePermission();
    void SetBtnDisable(bool disabled);
    void InitWindows();
    void CreateLayout();
    void SetStyle() {}

    /** The tile of a page kind, null for an unknown kind; makes the tiles if they are not made yet. */
    HomeToolButton *tile(int kind) const;
    QLabel *infoLabel() const;
    QToolButton *infoButton() const;
    /** Whether the tiles have been made. */
    bool isBuilt() const { return m_built; }

public slots:
    void showInfo(int id);
    void clearInfo(int id);
    void openPage(int id);
    void OnUserChangeResponse() { CheckBasePermission(); }

signals:
    void openPageRequest(int kind);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void ensureBuilt();

    bool m_built = false;
    bool m_disabled = false; ///< asked before the tiles were made
    QFrame *m_operationFrame = nullptr;
    QFrame *m_configFrame = nullptr;
    QFrame *m_infoFrame = nullptr;
    QLabel *m_operationTitle = nullptr;
    QLabel *m_configTitle = nullptr;
    QToolButton *m_infoButton = nullptr;
    QLabel *m_infoLabel = nullptr;
    QList<HomeToolButton *> m_tiles; ///< in the order of the page rows
};
