// tour.cpp - a short walk through what KaD offers.
//
// Run it with ./scripts/tour.sh. Each section prints what it does and what
// KaD answered.
#include <kad/kad.hpp>

#include "testing/AllocationFailure.hpp"  // the test library's failure injection, for the out-of-memory step

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>

using namespace kad;

namespace {

void section(const char* title) { std::printf("\n== %s\n", title); }

void namesByUniquePrefix() {
    section("Names found by any unique prefix, ignoring case");
    KaPartialMatchNameSpaceManager names;
    static const char* kNames[] = {"Position", "PositionMode", "PositionLimit", "positron"};
    for (const char* n : kNames) names.allocateName(n, const_cast<char*>(n));
    for (const char* text : {"Position", "PositionM", "positionl", "positr", "Posit", "Q"}) {
        try {
            void* found = names.getNamedObject(text);
            std::printf("  %-10s -> %s\n", text, found ? static_cast<const char*>(found) : "(none)");
        } catch (Exception* e) {
            std::unique_ptr<Exception> owned(e);
            std::printf("  %-10s -> error: %s\n", text, e->getMessage());
        }
    }
}

void errorsAndStatus() {
    section("Errors carry a message id and a readable text");
    std::unique_ptr<ErrorIdException> e(new ClassRedefinedException("Axes"));
    std::printf("  id:   %s\n  text: %s\n", e->getId(), e->getMessage());

    section("E operations collect errors in a status (here through the C interface)");
    KaErrorStatus* status = kaErrorStatusCreate();
    std::printf("  fresh status has errors: %s\n", kaErrorStatusIsError(status) ? "yes" : "no");
    status->setLastError(new InterfaceLockedException);
    status->setLastError(new IndexRangeException("Children", 7));
    std::printf("  after two errors: %d recorded, last: %s\n", status->getNumberOfErrors(),
                kaErrorStatusGetLastMessage(status));
    kaErrorStatusDestroy(status);
}

void tablesAndVectors() {
    section("A hash table enumerates bucket by bucket, newest first within one");
    Hashtable table(50);
    table.put("a", "value of 'a' (bucket 47)");
    table.put("A", "value of 'A' (bucket 15)");
    table.put_i("b", "value of 'b' (bucket 48)");
    std::unique_ptr<Enumeration> values(table.elements());
    while (values->hasMoreElements())
        std::printf("  %s\n", static_cast<const char*>(values->nextElement()));

    section("Out of memory is reported, and the vector stays as it was");
    StringVector strings;
    strings.addElement("kept");
    try {
        AllocationFailureScope failNext(AllocationFailureScope::Kind::Nth, 1);
        strings.addElement("lost");
    } catch (Exception* e) {
        std::unique_ptr<Exception> owned(e);
        std::printf("  addElement failed: %s; count is still %d (\"%s\")\n", e->getMessage(),
                    strings.count, strings.elementAt(0));
    }
}

void valueTypes() {
    section("Named value types turn values into text and back");
    struct Case {
        const char* type;
        const char* text;
    } cases[] = {{"double", "0.1"}, {"double", "1e400"}, {"int8", "300"},
                 {"on/off", "ON"}, {"int32", "12abc"}, {"string", "as it is"}};
    for (const Case& c : cases) {
        KaDataType* type = kadGetDataType(c.type);
        StringConversion* text = type ? type->getStringConversion() : nullptr;
        if (!text) continue;
        void* value = text->convertFromString(c.text);
        char* back = text->convertToString(value);
        std::printf("  %-14s \"%s\" -> \"%s\"\n", c.type, c.text, back ? back : "(null)");
        hostRelease(back);
        type->destroy(value);
    }
}

void warnings() {
    section("Warnings go to an in-memory log, never to the terminal");
    warningLog().clear();
    warningService().inexactPropertyName("pos", "Position");
    for (const Warning& w : warningLog().entries())
        std::printf("  %s: %s\n", w.id.c_str(), w.text.c_str());
    warningLog().clear();
}


// ---- Objects -----------------------------------------------------------------------------------

// A compiled class keeps its instances' values wherever it likes; this one
// keeps them in a small native object per instance.
struct AxisObject {
    std::map<KaPropInfo*, std::pair<KaDataType*, void*>> values;
    ~AxisObject() {
        for (auto& [prop, slot] : values)
            if (slot.second) slot.first->destroy(slot.second);
    }
};

/// A property whose value lives in the instance's AxisObject.
class StoredProperty final : public KaPropInfoTemplate {
public:
    StoredProperty(const char* propName, KaDataType* type) {
        setName(propName, false);
        dataType = type;
    }
    void* getValue(KaDatabaseClient*, KaInterface* instance) override {
        auto& slot = static_cast<AxisObject*>(instance->getObject())->values[this];
        return slot.second ? dataType->copy(slot.second) : nullptr;
    }
    void setValue(KaDatabaseClient*, KaInterface* instance, void* value) override {
        auto& slot = static_cast<AxisObject*>(instance->getObject())->values[this];
        if (slot.second) slot.first->destroy(slot.second);
        slot = {dataType, value ? dataType->copy(value) : nullptr};
    }
    void releaseValue(KaDatabaseClient*, KaInterface*, void* value) override {
        if (value) dataType->destroy(value);
    }
};

/// "Axis": "Label" (string), "Limit" (double, AbortSet), "Serial" (int32,
/// not settable from outside). Compiled classes live as long as the process.
class AxisClass final : public KaClass {
public:
    AxisClass() {
        setName("Axis", false);
        addProperty(label = new StoredProperty("Label", KaTypeRepository::getType("string", false)));
        addProperty(limit = new StoredProperty("Limit", KaTypeRepository::getType("double", false)));
        addProperty(serial = new StoredProperty("Serial", KaTypeRepository::getType("int32", false)));
        serial->setAccess("PublicSet", false);
    }
    KaInterface* createClassSpecificObject(KaInterface* parent) override {
        auto* node = new KaInterface(new AxisObject, this, nullptr, kSubTypeLibrary);
        if (parent) node->addBelow(parent);
        return node;
    }
    KaInterface* createClassSpecificObject(KaInterface* parent, void**, int) override {
        return createClassSpecificObject(parent);
    }
    bool canOtherClassContainThisClass(KaClass*) override { return true; }
    bool canThisClassContainOtherClass(KaClass*) override { return true; }
    void destroyObject(KaInterface* instance) override {
        delete static_cast<AxisObject*>(instance->getObject());
    }

    StoredProperty* label;
    StoredProperty* limit;
    StoredProperty* serial;
};

KaDatabaseClient* internal() { return KaDatabaseClient::getInternalClient(); }

std::string labelOf(AxisClass* cls, KaInterface* n) {
    void* v = n->get(internal(), cls->label);
    std::string text = v ? static_cast<const char*>(v) : "?";
    n->release(internal(), cls->label, v);
    return text;
}

double limitOf(AxisClass* cls, KaInterface* n) {
    void* v = n->get(internal(), cls->limit);
    double d = v ? *static_cast<double*>(v) : 0.0;
    n->release(internal(), cls->limit, v);
    return d;
}

KaInterface* makeAxis(AxisClass* cls, KaInterface* parent, const char* label) {
    KaInterface* n = cls->createObject(internal(), parent);
    n->set(internal(), cls->label, const_cast<char*>(label));
    return n;
}

void printTree(AxisClass* cls, KaInterface* n, int depth) {
    std::printf("  %*s%s\n", depth * 2, "", labelOf(cls, n).c_str());
    for (KaInterface* c = n->getFirstDown(); c; c = c->getRight()) printTree(cls, c, depth + 1);
}

/// Prints every event it hears: "<label>: <event>", with the new value of a set.
class PrintingListener final : public KaListener {
public:
    explicit PrintingListener(AxisClass* cls) : cls_(cls) {}
    bool handleEvent(KaEvent* event) override {
        ++heard;
        KaInterface* about = event->getSourceInterface();
        if (auto* prop = dynamic_cast<KaPropertyEvent*>(event)) about = prop->getObject();
        std::printf("    heard %s about %s", event->getType(), labelOf(cls_, about).c_str());
        if (auto* set = dynamic_cast<KaPropertySetEvent*>(event);
            set && set->getProperty() == cls_->limit && set->getNewValue())
            std::printf(" (new Limit %g)", *static_cast<double*>(set->getNewValue()));
        std::printf("\n");
        if (afterEach) afterEach();
        return true;
    }
    int heard = 0;
    std::function<void()> afterEach;  // run after every event heard

private:
    AxisClass* cls_;
};

void objects() {
    section("A package brings its default database");
    auto* package = new KaApplication("tour", true);
    std::printf("  package \"%s\", default database \"%s\"\n", package->getName(),
                package->getDefaultDatabase()->getName());

    section("A compiled class with typed properties, and instances in a tree");
    auto* cls = new AxisClass;
    package->addLocalClass(cls);
    KaInterface* figure = makeAxis(cls, nullptr, "figure");
    KaInterface* left = makeAxis(cls, figure, "left axis");
    KaInterface* right = makeAxis(cls, figure, "right axis");
    KaInterface* ticks = makeAxis(cls, left, "ticks");
    for (KaInterface* n : {left, right, ticks}) KaInterface::releaseReference(n);  // the tree keeps them
    std::printf("  class %s with", cls->getFullName());
    for (KaInterface* p = cls->getProperties(); p; p = p->getRight()) {
        auto* prop = static_cast<KaPropInfo*>(p->getObject());
        std::printf(" %s (%s)", prop->getName(), prop->getDataType(nullptr)->getName());
    }
    std::printf("\n  instances live in \"%s\":\n",
                static_cast<KaDatabase*>(figure->getDatabase())->getName());
    printTree(cls, figure, 0);

    section("A listener hears the pre- and post-set of a property");
    PrintingListener listener(cls);
    // Property events come from the property: the listener names it as source.
    figure->addListener(&listener, cls->limit, KaPropInfo::propertyPreSetEvent());
    figure->addListener(&listener, cls->limit, KaPropInfo::propertyPostSetEvent());
    double limit = 10.0;
    figure->set(internal(), cls->limit, &limit);

    section("AbortSet: writing the value a property already has does nothing");
    int before = listener.heard;
    figure->set(internal(), cls->limit, &limit);
    std::printf("  events heard: %d\n", listener.heard - before);

    section("Access rules refuse a write, and say why");
    std::int32_t serial = 42;
    KaErrorStatus status;
    figure->setE(KaDatabaseClient::getExternalClient(), cls->serial, &serial, &status);
    std::printf("  %s\n", status.getLastMessage());

    section("A copy takes the values of the properties that allow copying");
    KaInterface* copy = figure->copy(internal(), nullptr);
    std::printf("  copy of \"%s\" has Limit %g and no children (%s)\n", labelOf(cls, copy).c_str(),
                limitOf(cls, copy), copy->getFirstDown() ? "has some" : "none");

    section("A weak reference reads null once its object is destroyed");
    WeakKaInterfaceRef weak(copy);
    std::printf("  before: %s\n", weak.get() ? "the copy" : "null");
    copy->destroy(internal());
    std::printf("  after:  %s\n", weak.get() ? "the copy" : "null");
    KaInterface::releaseReference(copy);

    section("Destroying a tree: each node hears it before its children go; leaves go first");
    figure->removeListener(&listener, cls->limit, KaPropInfo::propertyPreSetEvent());
    figure->removeListener(&listener, cls->limit, KaPropInfo::propertyPostSetEvent());
    for (KaInterface* n : {figure, left, right, ticks})
        n->addListener(&listener, n, KaInterface::objectBeingDestroyedEvent());
    // Weak references show which nodes are already gone at each announcement.
    WeakKaInterfaceRef weakLeft(left), weakRight(right), weakTicks(ticks);
    listener.afterEach = [&] {
        std::string gone;
        if (!weakTicks.get()) gone += " ticks";
        if (!weakRight.get()) gone += " right axis";
        if (!weakLeft.get()) gone += " left axis";
        std::printf("      already destroyed:%s\n", gone.empty() ? " none" : gone.c_str());
    };
    figure->destroy(internal());
    listener.afterEach = nullptr;
    std::printf("    afterwards: ticks %s, right axis %s, left axis %s\n",
                weakTicks.get() ? "alive" : "destroyed", weakRight.get() ? "alive" : "destroyed",
                weakLeft.get() ? "alive" : "destroyed");
    KaInterface::releaseReference(figure);
    // Compiled classes and their package live as long as the process.
}

// ---- Classes defined while the program runs --------------------------------------------------

/// Reads a property through the node, as any caller would.
template <typename T>
T readValue(KaInterface* node, const char* name) {
    auto* prop = static_cast<KaPropInfo*>(node->getDatabaseClass()->getProperty(name, true)->getObject());
    void* v = node->get(internal(), prop);
    T result = *static_cast<T*>(v);
    node->release(internal(), prop, v);
    return result;
}

void runtimeClasses() {
    section("Packages and classes made at run time, through the schema meta-classes");
    KaClass* packageMeta = SchemaUtil::getClassOfSchemaApp();
    KaClass* classMeta = SchemaUtil::getClassOfSchemaClass();
    void* packageArgs[] = {const_cast<char*>("shapes")};
    KaInterface* packageNode = packageMeta->createObject(internal(), nullptr, packageArgs, 1, nullptr);
    void* classArgs[] = {packageNode, const_cast<char*>("Circle")};
    KaInterface* circleNode = classMeta->createObject(internal(), nullptr, classArgs, 2, nullptr);
    auto* circle = static_cast<KaClass*>(circleNode->getObject());
    auto* radius = new KaRuntimePropInfo("Radius", circle->getNumberOfRuntimeProperties());
    radius->setDataType(DoubleDataType::getType());
    double unit = 1.0;
    radius->setFactoryDefault(&unit);
    circle->addProperty(radius);
    std::printf("  class %s, its node is a \"%s\"\n", circle->getFullName(),
                circleNode->getDatabaseClass()->getFullName());

    KaInterface* disc = circle->createObject(internal(), nullptr);
    std::printf("  a new Circle has Radius %g (its factory value)\n", readValue<double>(disc, "Radius"));
    double r = 2.5;
    disc->set(internal(), radius, &r);
    std::printf("  after a set: Radius %g\n", readValue<double>(disc, "Radius"));

    section("A class with instances is read-only; without them, clearing the package frees it");
    KaErrorStatus status;
    auto* description =
        static_cast<KaPropInfo*>(classMeta->getProperty("Description", true)->getObject());
    circleNode->setE(internal(), description, const_cast<char*>("round"), &status);
    std::printf("  %s\n", status.getLastMessage());
    KaInterface::releaseReference(disc);
    KaInterface::releaseReference(circleNode);
    auto* package = static_cast<KaApplication*>(packageNode->getObject());
    package->destroyClasses(nullptr);
    std::printf("  Circle %s\n", package->getLocalClass("Circle") ? "is still there" : "is gone");
    packageNode->destroy(internal());
    std::printf("  package \"shapes\" %s\n",
                KaApplicationManager::getApplication("shapes") ? "is still registered" : "is gone");
    KaInterface::releaseReference(packageNode);
}

}  // namespace

int main() {
    std::printf("KaD tour (self test returns %d)\n", testKaD());
    namesByUniquePrefix();
    errorsAndStatus();
    tablesAndVectors();
    valueTypes();
    warnings();
    objects();
    runtimeClasses();
    return 0;
}
