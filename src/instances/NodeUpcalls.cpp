// NodeUpcalls.cpp - the table of calls into the layers above nodes.
#include "kad/instances/NodeUpcalls.hpp"

namespace kad {

NodeUpcalls& nodeUpcalls() {
    static NodeUpcalls table;
    return table;
}

}  // namespace kad
