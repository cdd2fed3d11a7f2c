#include "CXmlLanguage.h"

#include "KXCheckingMode.h"
#include "settings/KXUser.h"

#include <QFile>
#include <QXmlStreamReader>

#include <memory>

namespace {
std::unique_ptr<CXmlLanguage> g_language;
}

void CXmlLanguage::ReadXml(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    // QXmlStreamReader honours the declared encoding and a byte-order mark, and defaults to UTF-8.
    QXmlStreamReader reader(&file);
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement || reader.name() != QLatin1String("string"))
            continue;
        // A child element makes readElementText fail with an error: the reading ends there, the partial
        // text of that element is not kept.
        const QString text = reader.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        if (reader.hasError())
            break;
        m_texts.append(text);
    }
    m_count = m_texts.size();
}

QString CXmlLanguage::LoadStringFromID(int id) const
{
    if (id < 0 || id >= m_texts.size())
        return QString();
    return m_texts.at(id);
}

void InitXmlLanguage(const QString &path)
{
    auto table = std::make_unique<CXmlLanguage>();
    table->ReadXml(path);
    g_language = std::move(table);
    KXUser::setTextLookup([](int id) { return LoadStringFromID(id); });
}

QString LoadStringFromID(int id)
{
    const QString text = g_language ? g_language->LoadStringFromID(id) : QString();
    if (text.isEmpty() && KXCheckingMode::isEnabled())
        KXCheckingMode::recordText(id, g_language && id >= 0 && id < g_language->count());
    return text;
}

void UnInitXmlLanguage()
{
    if (!g_language)
        return;
    KXUser::setTextLookup(nullptr);
    g_language.reset();
}
