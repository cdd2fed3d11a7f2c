// Message 558: the device's system identifier. The bytes after it are the device's own and go back as the
// last query left them.
#include "engine/ParamTable.h"

namespace kxwrap {
namespace {

using namespace ptable;

constexpr Field kSystemID[] = {u32("systemID", 4)};

// The identifier has no factory value: asked for defaults, the page answers the current one.
constexpr Page kSystemIDPage = [] {
    Page p;
    p.message = 558;
    p.number = 558;
    p.form = Form::Fixed;
    p.mainSize = 24;
    p.request = Request::None;
    p.defaults = false;
    p.channelKey = nullptr;
    p.answer = Answer::Object;
    p.main = kSystemID;
    return p;
}();

} // namespace

KX_PARAM_TABLE_PAGE(SystemID, kSystemIDPage)

} // namespace kxwrap
