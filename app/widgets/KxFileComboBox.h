#pragma once

#include <QFileDialog>

#include "KXXPComboBox.h"

/** A combo box that, when clicked, lets the operator pick a file or folder and puts the chosen path at
 *  the top of its list. With the local flag set, a path on another file system than the current directory
 *  is refused with a pop-up. GUI thread only. */
class KxFileComboBox : public KXXPComboBox
{
    Q_OBJECT
public:
    explicit KxFileComboBox(QWidget *parent = nullptr);

    void setFileMode(QFileDialog::FileMode mode) { m_fileMode = mode; }
    /** Kept only: the chooser has no caption. */
    void setTitle(const QString &title) { m_title = title; }
    void setNameFilter(const QString &filter) { m_nameFilter = filter; }
    void setCurrentDir(const QString &dir);
    void setFileOption(QFileDialog::Option option);
    void setLocalFlag(bool local) { m_local = local; }
    QString currentDir() const { return m_currentDir; }

signals:
    /** A new path was chosen. */
    void currentTextChanged();

protected:
    /** A left press opens the chooser instead of the list. */
    void mousePressEvent(QMouseEvent *event) override;

private:
    QFileDialog::FileMode m_fileMode = QFileDialog::AnyFile;
    QFileDialog::Option m_option = QFileDialog::ShowDirsOnly;
    bool m_optionSet = false;
    QString m_title;
    QString m_nameFilter;
    QString m_currentDir = QStringLiteral(".");
    bool m_local = false;
};
