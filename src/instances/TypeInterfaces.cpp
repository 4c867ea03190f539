// TypeInterfaces.cpp - the nodes that stand for data types in the instance tree.
//
// The type repository lies below the instance layer, so it asks for these
// nodes through two functions installed here at load time. The node of a
// type has the type as its object and no database; the data-type
// meta-class becomes its class once the meta layer exists.
#include "instances/CoreLoad.hpp"
#include "kad/instances/KaInterface.hpp"
#include "kad/types/KaTypeRepository.hpp"

namespace kad {

namespace {

KaInterface* createTypeInterface(KaDataType* type) {
    return new KaInterface(type, nullptr, nullptr, kSubTypeLibrary);
}

void discardTypeInterface(KaInterface* node) {
    node->setObject(nullptr);
    KaInterface::releaseReference(node);
}

}  // namespace

// Data types find the nodes that stand for them through these.
void loading::installTypeInterfaces() {
    KaTypeRepository::setTypeInterfaceFunctions(createTypeInterface, discardTypeInterface);
}

}  // namespace kad
