#pragma once

#include <QList>
#include <QMetaObject>
#include <QSharedPointer>
#include <QString>

#include <functional>

class KXView;
class QObject;
class QWidget;
class devBase;

/** What the live view reads of the cruise plan service (the registry's getCruisePlans): the plans' ids and
 *  names for its plan selector, a plan's views for a tour, and the plan changes that keep the selector
 *  current. The plan service implements it.
 *  Thread: GUI thread. */
class KXCruisePlanSource
{
public:
    struct Entry
    {
        qint64 id;
        QString name;
    };
    /** A plan was added (op 0, its name), renamed (op 1, the new name) or deleted (op 2, empty name). */
    using Change = std::function<void(qint64 id, const QString &name, int op)>;

    virtual ~KXCruisePlanSource() = default;
    /** Every listed plan, in list order. */
    virtual QList<Entry> planEntries() const = 0;
    /** Whether a plan with that id is listed (the last one when several have it); views gets its views in
     *  tour order. The views are shared with the plan: one that the plan editor deletes stays alive for
     *  as long as the caller holds it. */
    virtual bool planViews(qint64 id, QList<QSharedPointer<KXView>> &views) const = 0;
    /** Calls changed for each plan change until context or the service is destroyed. */
    virtual QMetaObject::Connection followChanges(QObject *context, Change changed) = 0;
};

/** What the live view uses of the views subsystem: the maker of the image-settings dialog's content
 *  (PreviewVideoSetting) for one channel. The views subsystem registers its maker with
 *  setPreviewVideoSettingMaker; until then there is none and the live view offers no image settings.
 *  Thread: GUI thread. */
class KXViews
{
public:
    /** Makes the content bound to channel of device (setChannel done), without parent; the caller runs it
     *  in a dialog frame and deletes it. */
    using PreviewVideoSettingMaker = std::function<QWidget *(devBase *device, int channel)>;

    /** Registers maker; an empty function unregisters. */
    static void setPreviewVideoSettingMaker(PreviewVideoSettingMaker maker) { slot() = std::move(maker); }
    /** The registered maker, or an empty function. */
    static const PreviewVideoSettingMaker &previewVideoSettingMaker() { return slot(); }
    static bool hasPreviewVideoSetting() { return bool(slot()); }

private:
    static PreviewVideoSettingMaker &slot()
    {
        static PreviewVideoSettingMaker registered;
        return registered;
    }
};
