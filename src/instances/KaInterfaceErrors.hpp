// KaInterfaceErrors.hpp - the errors the node's own operations raise.
#pragma once

#include "kad/foundation/Exception.hpp"

namespace kad {

/// A new ErrorIdException "TARSEL:class:<key>" without arguments.
inline ErrorIdException* classError(const char* key) {
    return new ErrorIdException(makeMessageId(kClassComponent, key));
}

}  // namespace kad
