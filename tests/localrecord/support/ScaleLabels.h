// The week grid's day names and hour numbers as the operator reads them in a shot.
#pragma once

#include <QStringList>

class kxScheduleFrame;

namespace kxtest {
class PageShot;
}

namespace kxlocalrecord_test {

/** Each day name and hour number of frame that does not read in shot: drawn outside the frame or under the
 *  board, without ink, or below the text contrast. One line per label, with what was measured. */
QStringList illegibleScaleLabels(const kxScheduleFrame &frame, const kxtest::PageShot &shot);

} // namespace kxlocalrecord_test
