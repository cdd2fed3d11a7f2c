#include "KXKitServices.h"

#include <QFont>
#include <QStringList>

namespace {
KXStyleSheet *g_styleSheet = nullptr;
Model_MsgHelper *g_msgHelper = nullptr;
} // namespace

KXStyleSheet *KXKitServices::getWidgetStyleSheet()
{
    return g_styleSheet;
}

void KXKitServices::setWidgetStyleSheet(KXStyleSheet *styleSheet)
{
    g_styleSheet = styleSheet;
}

Model_MsgHelper *KXKitServices::getMsgHelper()
{
    return g_msgHelper;
}

void KXKitServices::setMsgHelper(Model_MsgHelper *helper)
{
    g_msgHelper = helper;
}

void installKitFontSubstitutions()
{
    // The families the dialogs, the calendar and the style sheet ask for; none ships on Linux.
    const QStringList families = {QStringLiteral("Arial Unicode MS"), QStringLiteral("微软雅黑"),
                                  QStringLiteral("微软雅黑 Light"),
                                  QStringLiteral("System"), QStringLiteral("Arial")};
    for (const QString &family : families)
        QFont::insertSubstitution(family, QStringLiteral("DejaVu Sans"));
}
