// TableRemovedListener.hpp - the listeners that keep a class's name tables in step with its
// containers.
//
// One per container. A descriptor node can leave its container by any path
// (removal through the class, the meta layer disconnecting it, destruction);
// the listener makes the class forget the name in every case.
#pragma once

#include "kad/classmodel/KaClass.hpp"
#include "kad/events/KaChildEvent.hpp"
#include "kad/events/KaListener.hpp"

namespace kad {

// The removal listeners on the three containers: a child leaving a container
// by any path takes its name out of the matching table.
class TableRemovedListener : public KaListener {
public:
    TableRemovedListener(KaClass* c, KaClass::Table t) : cls(c), table(t) {}
    bool handleEvent(KaEvent* event) override {
        cls->forgetEntry(table, static_cast<KaChildEvent*>(event)->getChild());
        return true;
    }

private:
    KaClass* cls;
    KaClass::Table table;
};

class PropRemovedListener final : public TableRemovedListener {
public:
    explicit PropRemovedListener(KaClass* c)
        : TableRemovedListener(c, KaClass::Table::kProperties) {}
};

class EventRemovedListener final : public TableRemovedListener {
public:
    explicit EventRemovedListener(KaClass* c) : TableRemovedListener(c, KaClass::Table::kEvents) {}
};

class MethodRemovedListener final : public TableRemovedListener {
public:
    explicit MethodRemovedListener(KaClass* c)
        : TableRemovedListener(c, KaClass::Table::kMethods) {}
};

}  // namespace kad
