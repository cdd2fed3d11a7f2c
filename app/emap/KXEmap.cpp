/*
 * Copies map records by value: the copy constructor runs through assignment, so a new field has to
 * be added there only, and a copy keeps the row id.
 */
#include "KXEmap.h"

KXEmap::KXEmap(QObject *parent) : QObject(parent) {}

KXEmap::KXEmap(const QString &name, const QString &path, QObject *parent)
    : QObject(parent), Name(name), Path(path)
{}

KXEmap::KXEmap(const KXEmap &other) : QObject(nullptr)
{
    *this = other;
}

KXEmap &KXEmap::operator=(const KXEmap &other)
{
    ID = other.ID;
    Name = other.Name;
    Path = other.Path;
    ZoomRate = other.ZoomRate;
    CoordinateX = other.CoordinateX;
    CoordinateY = other.CoordinateY;
    Width = other.Width;
    Height = other.Height;
    return *this;
}

KXEmap::~KXEmap() = default;
