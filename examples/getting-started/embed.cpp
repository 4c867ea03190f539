// embed.cpp - the smallest host: use KaD's types, make a package, catch an error.
#include <kad/kad.hpp>

#include <cstdio>
#include <memory>

using namespace kad;

int main() {
    // Loading the library set KaD up: the value types, the "schema" and
    // "handle" packages and their meta-classes exist before main runs.
    const int nodesAtStart = kaGetInterfaceCount();
    KaDataType* type = KaTypeRepository::getType("double", false);
    void* value = type->getStringConversion()->convertFromString("2.5");
    char* text = type->getStringConversion()->convertToString(value);
    std::printf("a \"%s\" read from text and written back: %s\n", type->getName(), text);
    hostRelease(text);     // texts come from the host allocator
    type->destroy(value);  // values go back through their type

    // Host code makes packages through the "schema.package" meta-class.
    KaDatabaseClient* client = KaDatabaseClient::getInternalClient();
    void* args[] = {const_cast<char*>("plot")};
    KaInterface* package =
        SchemaUtil::getClassOfSchemaApp()->createObject(client, nullptr, args, 1, nullptr);
    std::printf("package \"%s\" is registered\n",
                static_cast<KaApplication*>(package->getObject())->getName());

    // Errors are thrown as pointers; whoever catches one owns it.
    try {
        KaInterface* again =
            SchemaUtil::getClassOfSchemaApp()->createObject(client, nullptr, args, 1, nullptr);
        KaInterface::releaseReference(again);
    } catch (Exception* e) {
        std::unique_ptr<Exception> owned(e);
        std::printf("a second \"plot\": %s\n", e->getMessage());
    }

    // Destroying the package's node deletes the package; releasing our
    // reference frees the node, and the node count is back where it was.
    package->destroy(client);
    KaInterface::releaseReference(package);
    std::printf("nodes left over: %d\n", kaGetInterfaceCount() - nodesAtStart);
    return 0;
}
