// A folder chooser that answers for the operator and notes where each chooser was opened.
#pragma once

#include <QStringList>

#include "localrecord/KXFolderChooser.h"

namespace kxlocalrecord_test {

class AnsweringChooser : public KXFolderChooser
{
public:
    QString chooseFolder(const QString &start, QWidget *) override
    {
        starts << start;
        return answer;
    }
    QString answer; ///< empty: cancelled
    QStringList starts;
};

} // namespace kxlocalrecord_test
