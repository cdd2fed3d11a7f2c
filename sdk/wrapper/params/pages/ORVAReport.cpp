// Message 810: periodic status reports to up to two report servers. Report type i is bit i of both masks:
// online, disk, record, video loss, date and time, audio recording, logs, general settings, channel and
// record information.
#include "engine/ParamTable.h"

namespace kxwrap {
namespace {

using namespace ptable;

constexpr Field kReport[] = {
    text("ReportIpAddr1", 4, 64),
    text("ReportIpAddr2", 68, 64),
    u32("Port1", 132),
    u32("Port2", 136),
    u32("ReportTypeMask", 140).queryOnly(), // what the device offers
    u32("ReportType", 144),
    u8("ReportPeriod", 148),
    i8("EnableReport", 149),
};

constexpr Page kReportPage = [] {
    Page p;
    p.message = 810;
    p.number = 810;
    p.form = Form::Fixed;
    p.mainSize = 160;
    p.request = Request::None;
    p.defaults = false;
    p.channelKey = nullptr;
    p.answer = Answer::Object;
    p.main = kReport;
    return p;
}();

} // namespace

KX_PARAM_TABLE_PAGE(ORVAReport, kReportPage)

} // namespace kxwrap
