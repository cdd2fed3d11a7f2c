/*
 * Keeps process-wide pointers and lookup functions through which kit widgets reach services they
 * don't create. The setters only store what they get and take no ownership, so a pointer left set
 * after its object is destroyed would dangle. Nothing is locked, hence the single-thread rule.
 */
#include "KXKitServices.h"

#include <QFont>
#include <QStringList>

namespace {
KXStyleSheet *g_styleSheet = nullptr;
Model_MsgHelper *g_msgHelper = nullptr;

// A function-local static is built on first use, so it exists however early a caller asks.
KXKitServices::TreeSources &treeSourcesSlot()
{
    static KXKitServices::TreeSources sources;
    return sources;
}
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

const KXKitServices::TreeSources &KXKitServices::treeSources()
{
    return treeSourcesSlot();
}

void KXKitServices::setTreeSources(TreeSources sources)
{
    // Replaces all three functions at once; one left empty in sources becomes unset.
    treeSourcesSlot() = std::move(sources);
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
