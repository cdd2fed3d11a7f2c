#pragma once

#include <QObject>
#include <QString>

/** Two texts a dialog hands to its opener as the frame's result object; the opener deletes it. */
class KXTextPair : public QObject
{
public:
    KXTextPair(QString firstText, QString secondText)
        : first(std::move(firstText)), second(std::move(secondText))
    {}
    const QString first;
    const QString second;
};
