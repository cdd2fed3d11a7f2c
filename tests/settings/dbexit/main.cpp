// Starts the database thread and returns from main without stopping it, as a program whose window closed
// without the close sequence does: the process must end.
#include <QCoreApplication>

#include "settings/DataBaseWrap.h"

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    DataBaseWrap *db = DataBaseWrap::getDbWrap();
    if (!db || !db->isDataThreadWork())
        return 2;
    db->postSqlexec(std::function<void()>([] {}));
    return 0;
}
