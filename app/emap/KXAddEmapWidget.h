#pragma once

#include <QList>
#include <QStringList>

#include "widgets/Widget_DialogBase.h"

class KXEmap;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

/** The content of the dialog that adds maps (no map given) or changes one map's name and picture. Each
 *  picture is copied into the e-map folder as "<name>.<suffix>"; a name that could leave that folder, a
 *  suffix other than jpg, jpeg or png, or a file another map uses is refused, and no file outside the
 *  folder is ever removed or moved. Ends its frame with ResultAccepted on success. GUI thread only. */
class KXAddEmapWidget : public Widget_DialogBase
{
    Q_OBJECT
public:
    /** map: the map to modify, matched to the stored maps by ID (not owned; changed in place when the dialog
     *  succeeds); null: add mode. */
    explicit KXAddEmapWidget(QWidget *parent = nullptr, KXEmap *map = nullptr);
    ~KXAddEmapWidget() override;

    /** "E-Map/" in the folder of the settings file, with a trailing "/". */
    static QString emapFolder();

    /** What the picture chooser gives when it is accepted: the chosen files, the first shown. */
    void chooseFiles(const QStringList &files);
    /** Add mode: the maps the last successful confirmation built, handed over to the caller. */
    QList<KXEmap *> takeNewMaps();

public slots:
    void addEmap();
    void modifyEmap();

private:
    void Init();
    void CreateConnect();
    void choosePictures();
    /** Shows text as a tool tip at widget's top-left corner and focuses it. */
    void tipAt(QWidget *widget, int textId);
    /** Whether a map other than m_map is stored under name. */
    bool nameUsedByOther(const QString &name) const;
    /** Whether a map other than m_map has its picture at path. */
    bool pathUsedByOther(const QString &path) const;
    /** Copies source to the e-map folder as name.suffix (replacing a file there that no other map uses,
     *  or the map's previous picture); the destination, or empty with the pop-up shown. */
    QString copyIntoFolder(const QString &source, const QString &name, const QString &previous);

    QLabel *m_pLabMapName = nullptr;
    QLineEdit *m_pEditMapName = nullptr;
    QLabel *m_pLabPath = nullptr;
    QLineEdit *m_pEmapPath = nullptr;
    QToolButton *m_pBtnSel = nullptr;
    QPushButton *m_pAddEmap = nullptr;
    QPushButton *m_pCancel = nullptr;

    KXEmap *m_map = nullptr;
    QStringList m_files;
    QList<KXEmap *> m_newMaps; ///< owned until taken
};
