#pragma once

/** What a map object widget asks of the map editor it lies on (its parent widget). The editor implements
 *  it; an object widget on another parent takes itself as being edited. Thread: GUI thread. */
class KXEmapObjectHost
{
public:
    virtual ~KXEmapObjectHost() = default;
    /** False in the preview of the map configuration page: a press on an object there also clears its
     *  alarm icons. */
    virtual bool isEditMode() const = 0;
};
