// compiled_class.cpp - a class written in C++, whose instances keep their values natively.
#include <kad/kad.hpp>

#include <cstdio>
#include <memory>

using namespace kad;

struct Circle {
    double radius = 1.0;
};

// "Radius" reads and writes the Circle behind the node. The value handed out
// is the field itself, so releasing it does nothing (the default).
class RadiusProperty final : public KaPropInfoTemplate {
public:
    RadiusProperty() {
        setName("Radius", false);
        dataType = DoubleDataType::getType();
    }
    void* getValue(KaDatabaseClient*, KaInterface* node) override {
        return &static_cast<Circle*>(node->getObject())->radius;
    }
    void setValue(KaDatabaseClient*, KaInterface* node, void* value) override {
        if (value) static_cast<Circle*>(node->getObject())->radius = *static_cast<double*>(value);
    }
};

class CircleClass final : public KaClass {
public:
    CircleClass() {
        setName("Circle", false);
        addProperty(radius = new RadiusProperty);
    }
    // Makes the native object and its node; the caller gets the creation reference.
    KaInterface* createClassSpecificObject(KaInterface* parent) override {
        auto circle = std::make_unique<Circle>();
        NodeRef node =
            NodeRef::adopt(new KaInterface(circle.get(), this, nullptr, kSubTypeLibrary));
        circle.release();  // the node's object from here on: destroyObject deletes it
        if (parent) node->addBelow(parent);
        return node.release();
    }
    KaInterface* createClassSpecificObject(KaInterface* parent, void**, int) override {
        return createClassSpecificObject(parent);
    }
    bool canOtherClassContainThisClass(KaClass*) override { return true; }
    bool canThisClassContainOtherClass(KaClass*) override { return true; }
    void destroyObject(KaInterface* node) override {
        delete static_cast<Circle*>(node->getObject());
    }

    RadiusProperty* radius;
};

int main() {
    // A compiled class belongs to a package; both live as long as the process.
    auto* package = new KaApplication("shapes", true);
    auto* circles = new CircleClass;
    package->addLocalClass(circles);

    KaDatabaseClient* host = KaDatabaseClient::getExternalClient();
    KaInterface* disc = circles->createObject(host, nullptr);
    double r = 2.5;
    disc->set(host, circles->radius, &r);
    void* value = disc->get(host, circles->radius);  // locks the node until released
    std::printf("%s has Radius %g\n", circles->getFullName(), *static_cast<double*>(value));
    disc->release(host, circles->radius, value);

    disc->destroy(host);
    KaInterface::releaseReference(disc);
    return 0;
}
