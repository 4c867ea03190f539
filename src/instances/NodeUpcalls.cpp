// NodeUpcalls.cpp - the table of calls into the layers above nodes.
#include "instances/NodeUpcalls.hpp"
#include "kad/instances/ExternalRefHold.hpp"

namespace kad {

NodeUpcalls& nodeUpcalls() {
    static NodeUpcalls table;
    return table;
}

KaClass* declaringClassOf(KaInterface* descriptorNode) {
    auto classOfClassNode = nodeUpcalls().classOfClassNode;
    if (!classOfClassNode || !descriptorNode) return nullptr;
    ExternalRefHold hold(descriptorNode);
    KaInterface* container = descriptorNode->getUp();
    KaInterface* classNode = container ? container->getUp() : nullptr;
    return classNode ? classOfClassNode(classNode) : nullptr;
}

}  // namespace kad
