// tour.cpp - a short walk through what KaD offers.
//
// Run it with ./scripts/tour.sh. Each section prints what it does and what
// KaD answered.
#include <kad/kad.hpp>

#include "testing/AllocationFailure.hpp"  // the test library's failure injection, for the out-of-memory step

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace kad;

namespace {

// Runs seven demonstrations one after another from main, each building its own data, calling the
// library and printing the result under headings written by section. No demonstration hands
// objects to the next. Within objects and runtimeClasses, though, the order matters, because later
// steps rely on values, references and instances left by earlier ones. Library errors arrive as
// thrown pointers, so the handlers take ownership of them before printing. The "tour" package and
// its class stay after objects returns, while runtimeClasses takes its package down again.
void section(const char* title) { std::printf("\n== %s\n", title); }

void namesByUniquePrefix() {
    section("Names found by any unique prefix, ignoring case");
    KaPartialMatchNameSpaceManager names;
    static const char* kNames[] = {"Position", "PositionMode", "PositionLimit", "positron"};
    // The manager maps names to untyped pointers. Each name is stored as its own value, so a
    // lookup result can be printed directly as text.
    for (const char* n : kNames) names.allocateName(n, const_cast<char*>(n));
    // "Position" is a whole name as well as the start of two others, "positionl" fits only
    // PositionLimit, "Posit" fits all four names and "Q" fits none. A lookup can therefore end in
    // a value, a null or an exception, and the loop handles each of these.
    for (const char* text : {"Position", "PositionM", "positionl", "positr", "Posit", "Q"}) {
        try {
            void* found = names.getNamedObject(text);
            std::printf("  %-10s -> %s\n", text,
                        found ? static_cast<const char*>(found) : "(none)");
        } catch (Exception* e) {
            // The exception came as a raw pointer, so this deletes it when the handler ends. The
            // try is inside the loop, so one failed lookup does not stop the rest.
            std::unique_ptr<Exception> owned(e);
            std::printf("  %-10s -> error: %s\n", text, e->getMessage());
        }
    }
}

void errorsAndStatus() {
    section("Errors carry a message id and a readable text");
    // An exception object can be built and questioned without being thrown; here it is owned and
    // freed like any other object.
    std::unique_ptr<ErrorIdException> e(new ClassRedefinedException("Axes"));
    std::printf("  id:   %s\n  text: %s\n", e->getId(), e->getMessage());

    section("E operations collect errors in a status (here through the C interface)");
    KaErrorStatus* status = kaErrorStatusCreate();
    std::printf("  fresh status has errors: %s\n", kaErrorStatusIsError(status) ? "yes" : "no");
    status->setLastError(new InterfaceLockedException);
    status->setLastError(new IndexRangeException("Children", 7));
    // The last message is read from the status, so it has to be printed before the status is
    // destroyed.
    std::printf("  after two errors: %d recorded, last: %s\n", status->getNumberOfErrors(),
                kaErrorStatusGetLastMessage(status));
    kaErrorStatusDestroy(status);
}

void tablesAndVectors() {
    section("A hash table enumerates bucket by bucket, newest first within one");
    // The bucket numbers in the texts are the key's character code modulo this size: 97 % 50 = 47
    // for "a", 65 % 50 = 15 for "A" and 98 % 50 = 48 for "b". Another size or other keys would
    // make those texts wrong.
    Hashtable table(50);
    table.put("a", "value of 'a' (bucket 47)");
    table.put("A", "value of 'A' (bucket 15)");
    table.put_i("b", "value of 'b' (bucket 48)");
    // The caller owns the enumeration. Declared after the table, it is destroyed before it.
    std::unique_ptr<Enumeration> values(table.elements());
    while (values->hasMoreElements())
        std::printf("  %s\n", static_cast<const char*>(values->nextElement()));

    section("Out of memory is reported, and the vector stays as it was");
    StringVector strings;
    strings.addElement("kept");
    try {
        // Makes the first allocation after this point fail. The scope ends as the exception leaves
        // the try block, before the handler runs, so the handler's own work is not affected.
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
        // The inputs include hard cases: 1e400 is beyond the range of a double, 300 is beyond the
        // int8 maximum of 127, and "12abc" has letters after its digits. The text converted back
        // shows what each became.
        const char* text;
    } cases[] = {{"double", "0.1"}, {"double", "1e400"}, {"int8", "300"},
                 {"on/off", "ON"},  {"int32", "12abc"},  {"string", "as it is"}};
    for (const Case& c : cases) {
        KaDataType* type = kadGetDataType(c.type);
        StringConversion* text = type ? type->getStringConversion() : nullptr;
        // An unknown type name and a type without text conversion are both skipped.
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
    // The log is shared, so it is emptied first to print only the warning raised here, and emptied
    // again afterwards to leave nothing behind.
    warningLog().clear();
    warningService().inexactPropertyName("pos", "Position");
    for (const Warning& w : warningLog().entries())
        std::printf("  %s: %s\n", w.id.c_str(), w.text.c_str());
    warningLog().clear();
}

// ---- Objects, through the C++ layer (kad/cpp.hpp) ---------------------------------------------

// "Axis": "Label" (string), "Limit" (double, AbortSet), "Serial" (int32, not
// settable from outside). Each instance owns one Axis object holding its values.
struct Axis {
    std::string label;
    // Starting at 0 makes the first write of 10 in objects a real change, which the listeners can
    // hear.
    double limit = 0;
    std::int32_t serial = 0;
};
struct AxisClass final : NativeClass<Axis> {
    AxisClass() : NativeClass("Axis") {
        property("Label", &Axis::label);
        property("Limit", &Axis::limit);
        // This setting is what makes the external client's write to "Serial" fail in objects.
        property("Serial", &Axis::serial).access("PublicSet", false);
    }
};
Ref makeAxis(KaClass* cls, const Object& parent, const char* label) {
    Ref axis = Ref::create(cls, parent);
    axis.set("Label", label);
    return axis;
}
std::string labelOf(const Object& o) { return o.get<std::string>("Label"); }
void objects() {
    section("A package brings its default database");
    auto* package = new KaApplication("tour", true);  // packages and compiled classes stay
    std::printf("  package \"%s\", default database \"%s\"\n", package->getName(),
                package->getDefaultDatabase()->getName());

    section("A compiled class with typed properties, and instances in a tree");
    auto* cls = new AxisClass;
    package->addLocalClass(cls);
    // Declarators are initialised from left to right, so figure exists before left axis is placed
    // below it. The result is figure with two children, and ticks below left axis.
    Ref figure = makeAxis(cls, {}, "figure"), left = makeAxis(cls, figure, "left axis");
    Ref right = makeAxis(cls, figure, "right axis"), ticks = makeAxis(cls, left, "ticks");
    std::printf("  class %s with", cls->getFullName());
    // Properties are nodes themselves, chained as siblings; the description of each is the object
    // behind its node.
    for (KaInterface* p = cls->getProperties(); p; p = p->getRight()) {
        auto* prop = static_cast<KaPropInfo*>(p->getObject());
        std::printf(" %s (%s)", prop->getName(), prop->getDataType(nullptr)->getName());
    }
    std::printf("\n  instances live in \"%s\":\n", figure.node()->getDatabase()->getName());
    for (auto [node, depth] : figure.subtree())
        std::printf("  %*s%s\n", depth * 2, "", labelOf(node).c_str());

    section("A listener hears the pre- and post-set of a property");
    int heard = 0;
    // Reads the new value as a double, so connect it only to properties of that type. It counts
    // through a reference to heard.
    auto hear = [&](const PropertyChange& c) {
        ++heard;
        std::printf("    heard %s about %s (new %s %g)\n", c.type(), labelOf(c.object()).c_str(),
                    c.name(), c.value<double>());
    };
    // Both connections are held in locals of the function, so they are still there when the next
    // section counts events.
    Connection pre = figure.onPreSet("Limit", hear), post = figure.onSet("Limit", hear);
    figure.set("Limit", 10.0);

    section("AbortSet: writing the value a property already has does nothing");
    // The listeners have already counted the first write, so only the difference belongs to the
    // repeated one.
    const int before = heard;
    figure.set("Limit", 10.0);
    std::printf("  events heard: %d\n", heard - before);

    section("Access rules refuse a write, and say why");
    try {
        figure.as(KaDatabaseClient::getExternalClient()).set("Serial", std::int32_t{42});
    } catch (Exception* e) {
        std::unique_ptr<Exception> owned(e);
        std::printf("  %s\n", e->getMessage());
    }

    section("A copy takes the values of the properties that allow copying");
    // adopt takes over the reference returned by copy instead of adding another.
    Ref copy = Ref::adopt(figure.node()->copy(KaDatabaseClient::getInternalClient(), nullptr));
    std::printf("  copy of \"%s\" has Limit %g and no children (%s)\n", labelOf(copy).c_str(),
                copy.get<double>("Limit"), copy.node()->getFirstDown() ? "has some" : "none");

    section("A weak reference reads null once its object is destroyed");
    WeakRef weak(copy);
    std::printf("  before: %s\n", weak.get() ? "the copy" : "null");
    // copy still holds its reference afterwards, so the weak reference turns null through
    // destruction, not through the last reference going away.
    copy.destroy();
    std::printf("  after:  %s\n", weak.get() ? "the copy" : "null");

    section("Destroying a tree: each node hears it before its children go; leaves go first");
    // Weak references show which nodes are already gone at each announcement.
    WeakRef weakLeft(left), weakRight(right), weakTicks(ticks);
    auto state = [](const WeakRef& w) { return w.get() ? "alive" : "destroyed"; };
    // Declared after the weak references that the listeners capture by reference, so the
    // connections are destroyed before them.
    std::vector<Connection> hearing;
    // Looping over pointers avoids copying the Ref objects, which would take extra references to
    // the nodes.
    for (const Ref* n : {&figure, &left, &right, &ticks})
        hearing.push_back(n->onBeingDestroyed([&](const NodeEvent& e) {
            std::printf("    heard %s about %s\n", e.type(), labelOf(e.object()).c_str());
            std::string gone;
            if (weakTicks.expired()) gone += " ticks";
            if (weakRight.expired()) gone += " right axis";
            if (weakLeft.expired()) gone += " left axis";
            std::printf("      already destroyed:%s\n", gone.empty() ? " none" : gone.c_str());
        }));
    // Only the root is destroyed explicitly. left, right and ticks still hold references, yet
    // their nodes are destroyed with it.
    figure.destroy();
    std::printf("    afterwards: ticks %s, right axis %s, left axis %s\n", state(weakTicks),
                state(weakRight), state(weakLeft));
}

KaDatabaseClient* internal() { return KaDatabaseClient::getInternalClient(); }

// ---- Classes defined while the program runs --------------------------------------------------

void runtimeClasses() {
    section("Packages and classes made at run time, through the schema meta-classes");
    KaClass* packageMeta = SchemaUtil::getClassOfSchemaApp();
    KaClass* classMeta = SchemaUtil::getClassOfSchemaClass();
    void* packageArgs[] = {const_cast<char*>("shapes")};
    Ref packageNode =
        Ref::adopt(packageMeta->createObject(internal(), nullptr, packageArgs, 1, nullptr));
    // The order is fixed: the owning package's node, then the class name. The count passed to
    // createObject must match the array.
    void* classArgs[] = {packageNode.node(), const_cast<char*>("Circle")};
    Ref circleNode =
        Ref::adopt(classMeta->createObject(internal(), nullptr, classArgs, 2, nullptr));
    auto* circle = static_cast<KaClass*>(circleNode.node()->getObject());
    // The second argument is the property's slot. Taking the current count gives 0 for this new
    // class and the next free slot for a later property, provided it is read before addProperty.
    auto* radius = new KaRuntimePropInfo("Radius", circle->getNumberOfRuntimeProperties());
    radius->setDataType(DoubleDataType::getType());
    double unit = 1.0;
    // The default is passed as an untyped pointer, so it must point to a value of the type set
    // above, a double.
    radius->setFactoryDefault(&unit);
    circle->addProperty(radius);
    std::printf("  class %s, its node is a \"%s\"\n", circle->getFullName(),
                circleNode.cls()->getFullName());

    Ref disc = Ref::create(circle);
    std::printf("  a new Circle has Radius %g (its factory value)\n", disc.get<double>("Radius"));
    disc.set(radius, 2.5);
    std::printf("  after a set: Radius %g\n", disc.get<double>("Radius"));

    section("A class with instances is read-only; without them, clearing the package frees it");
    try {
        // disc must still exist here, since it is the instance that makes the class read-only.
        circleNode.set("Description", "round");
    } catch (Exception* e) {
        std::unique_ptr<Exception> owned(e);
        std::printf("  %s\n", e->getMessage());
    }
    // Instance first, then the class node, then the classes: disc is the only instance, and
    // destroyClasses needs the class to be free of instances. Do not use circle or radius after
    // that call.
    disc.reset();
    circleNode.reset();
    auto* package = static_cast<KaApplication*>(packageNode.node()->getObject());
    package->destroyClasses(nullptr);
    std::printf("  Circle %s\n", package->getLocalClass("Circle") ? "is still there" : "is gone");
    packageNode.destroy();
    // Destroying the node deletes the package too, so the check looks it up by name instead of
    // using the old pointer.
    std::printf("  package \"shapes\" %s\n",
                KaApplicationManager::getApplication("shapes") ? "is still registered" : "is gone");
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
