/*
 * Collects the grid's labels with their rectangles, then puts each through two tests in turn:
 * where it lies, and how its pixels look in the shot. A label that fails the first is reported and
 * not measured. An empty result means that every label passed.
 */
#include "ScaleLabels.h"

#include "localrecord/kxScheduleFrame.h"
#include "support/PageShot.h"

namespace kxlocalrecord_test {

QStringList illegibleScaleLabels(const kxScheduleFrame &frame, const kxtest::PageShot &shot)
{
    struct Label
    {
        QString text;
        QRect rect;
    };
    QList<Label> labels;
    for (int row = 0; row < frame.dayLabels().size(); ++row)
        labels << Label{frame.dayLabels().at(row), frame.dayLabelRect(row)};
    // Twelve ticks two hours apart: tick 11 asks for the label of hour 22.
    for (int tick = 0; tick < 12; ++tick)
        labels << Label{frame.hourLabel(tick * 2), frame.hourLabelRect(tick)};

    // The overlap test needs the board in the frame's coordinates, as the label rectangles are.
    const QRect board(frame.board()->mapTo(&frame, QPoint(0, 0)), frame.board()->size());
    QStringList faults;
    for (const Label &label : labels) {
        const QString what = QStringLiteral("\"%1\" at %2,%3 %4x%5: ")
                                 .arg(label.text)
                                 .arg(label.rect.x())
                                 .arg(label.rect.y())
                                 .arg(label.rect.width())
                                 .arg(label.rect.height());
        if (label.text.isEmpty() || !frame.rect().contains(label.rect) || label.rect.intersects(board)) {
            faults << what + QStringLiteral("empty, outside the frame or under the board");
            continue;
        }
        // The shot's regions are addressed in global coordinates.
        const QRect global(frame.mapToGlobal(label.rect.topLeft()), label.rect.size());
        const kxtest::TextContrast contrast = kxtest::weighText(shot.region(global));
        if (contrast.inkPixels < kxtest::kMinTextPixels || contrast.ratio < kxtest::kMinTextContrast)
            faults << what + kxtest::describe(contrast);
    }
    return faults;
}

} // namespace kxlocalrecord_test
