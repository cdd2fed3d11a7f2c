// Creation of play instances by the kind numbers of KXPlayCreatePlayInstance.
#pragma once
#include "CPlayInstance.h"

#include <memory>

namespace kxplay {

/** Creates an idle instance of kind (KXPlayKind); empty for 5 and every unknown kind.
 *  Throws std::bad_alloc when memory runs out; nothing is left behind then. */
std::unique_ptr<CPlayInstance> createPlayInstance(unsigned kind);

} // namespace kxplay
