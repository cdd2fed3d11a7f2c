/*
 * Copies object records by value, with the copy constructor running through assignment. ID is
 * copied too, so changing or deleting by a copy reaches the same row.
 */
#include "KXEmapObject.h"

KXEmapObject::KXEmapObject(QObject *parent) : QObject(parent) {}

KXEmapObject::KXEmapObject(const KXEmapObject &other) : QObject(nullptr)
{
    *this = other;
}

KXEmapObject &KXEmapObject::operator=(const KXEmapObject &other)
{
    ID = other.ID;
    CoordinateX = other.CoordinateX;
    CoordinateY = other.CoordinateY;
    Type = other.Type;
    EmapID = other.EmapID;
    ChannelID = other.ChannelID;
    LinkMapID = other.LinkMapID;
    Name = other.Name;
    ColorName = other.ColorName;
    picType = other.picType;
    return *this;
}

KXEmapObject::~KXEmapObject() = default;
