// listen.cpp - a listener hears property writes and the destruction of a node.
#include <kad/kad.hpp>

#include <cstdio>

using namespace kad;

// Listeners are the host's code: KaD calls them during the operation that
// sends the event. They may do anything, even destroy the node they hear.
class Printer final : public KaListener {
public:
    bool handleEvent(KaEvent* event) override {
        if (auto* set = dynamic_cast<KaPropertySetEvent*>(event))
            std::printf("  %s of %s: %g\n", event->getType(), set->getProperty()->getName(),
                        *static_cast<double*>(set->getNewValue()));
        else
            std::printf("  %s\n", event->getType());
        return true;
    }
};

int main() {
    KaDatabaseClient* client = KaDatabaseClient::getInternalClient();
    void* packageArgs[] = {const_cast<char*>("plot")};
    KaInterface* package =
        SchemaUtil::getClassOfSchemaApp()->createObject(client, nullptr, packageArgs, 1, nullptr);
    void* classArgs[] = {package, const_cast<char*>("Line")};
    KaInterface* lineNode =
        SchemaUtil::getClassOfSchemaClass()->createObject(client, nullptr, classArgs, 2, nullptr);
    auto* line = static_cast<KaClass*>(lineNode->getObject());
    auto* width = new KaRuntimePropInfo("Width", 0);
    width->setDataType(DoubleDataType::getType());
    line->addProperty(width);

    KaInterface* l = line->createObject(client, nullptr);
    Printer printer;  // removes itself from every list when it goes
    // Property events come from the property: it is the source to listen to.
    l->addListener(&printer, width, KaPropInfo::propertyPostSetEvent());
    l->addListener(&printer, l, KaInterface::objectBeingDestroyedEvent());

    double w = 2.0;
    std::printf("set Width 2:\n");
    l->set(client, width, &w);
    std::printf("set Width 2 again (an equal value is not written):\n");
    l->set(client, width, &w);
    std::printf("destroy:\n");
    l->destroy(client);

    KaInterface::releaseReference(l);
    KaInterface::releaseReference(lineNode);
    static_cast<KaApplication*>(package->getObject())->destroyClasses(nullptr);
    package->destroy(client);
    KaInterface::releaseReference(package);
    return 0;
}
