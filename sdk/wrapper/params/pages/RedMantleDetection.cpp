// Message 726: the red-mantle detector's tuning of every channel; times in seconds, frame counts whole.
#include "engine/ParamTable.h"

namespace kxwrap {
namespace {

using namespace ptable;

// Tuning values kept when a save lacks them or sends null (a value no single holds is answered as null).
constexpr Field kElement[] = {
    real("fImgResizeFactor", 8).guarded(),
    real("minCircleConf", 12).guarded(),
    real("filterSeconds", 16).guarded(),
    i32("minFilterSize", 20),
    i32("nSkipFrames", 24),
    real("bgsUpdateSecondsSlow", 28).guarded(),
    real("bgsUpdateSecondsFast", 32).guarded(),
    real("fDetectRatioFixed", 36).guarded(),
    real("fDetectRatioLosted", 40).guarded(),
    real("fDetectRatioOcclusion", 44).guarded(),
    real("fDetectRatioNonOcclusion", 48).guarded(),
    real("vanishKeepSeconds", 52).guarded(),
    real("toFixKeepSeconds", 56).guarded(),
    real("occlusionKeepSeconds", 60).guarded(),
    real("toMonitorWaitSeconds", 64).guarded(),
    real("reinitWaitSeconds", 68).guarded(),
    i8("Enable", 72),
};

constexpr Page makePage()
{
    Page p;
    p.message = 726;
    p.number = 726;
    p.elementSize = 80;
    p.element = kElement;
    return p;
}

constexpr Page kRedMantleDetection = makePage();

} // namespace

KX_PARAM_TABLE_PAGE(RedMantleDetection, kRedMantleDetection)

} // namespace kxwrap
