// runtime_class.cpp - a class defined while the program runs, through the schema meta-classes.
#include <kad/kad.hpp>

#include <cstdio>

using namespace kad;

int main() {
    KaDatabaseClient* client = KaDatabaseClient::getInternalClient();
    void* packageArgs[] = {const_cast<char*>("plot")};
    KaInterface* package =
        SchemaUtil::getClassOfSchemaApp()->createObject(client, nullptr, packageArgs, 1, nullptr);
    void* classArgs[] = {package, const_cast<char*>("Axes")};
    KaInterface* axesNode =
        SchemaUtil::getClassOfSchemaClass()->createObject(client, nullptr, classArgs, 2, nullptr);
    auto* axes = static_cast<KaClass*>(axesNode->getObject());

    // A run-time class keeps its instances' values itself, one slot per property.
    auto* xmax = new KaRuntimePropInfo("XMax", axes->getNumberOfRuntimeProperties());
    xmax->setDataType(DoubleDataType::getType());
    double one = 1.0;
    xmax->setFactoryDefault(&one);
    axes->addProperty(xmax);

    KaInterface* ax = axes->createObject(client, nullptr);
    double limit = 24.0;
    ax->set(client, xmax, &limit);
    void* value = ax->get(client, xmax);
    std::printf("%s: XMax = %g\n", axes->getFullName(), *static_cast<double*>(value));
    ax->release(client, xmax, value);

    // A class with instances is read-only. The E forms record the refusal.
    KaErrorStatus status;
    auto* description = static_cast<KaPropInfo*>(
        SchemaUtil::getClassOfSchemaClass()->getProperty("Description", true)->getObject());
    axesNode->setE(client, description, const_cast<char*>("a coordinate system"), &status);
    std::printf("changing it: %s\n",
                status.getNumberOfErrors() > 0 ? status.getLastMessage() : "done");

    // Without instances, the package can let its classes go and be destroyed.
    ax->destroy(client);
    KaInterface::releaseReference(ax);
    KaInterface::releaseReference(axesNode);
    static_cast<KaApplication*>(package->getObject())->destroyClasses(nullptr);
    package->destroy(client);
    KaInterface::releaseReference(package);
    return 0;
}
