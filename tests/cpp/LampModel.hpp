// LampModel.hpp - a small model written with the C++ layer, shared by its tests.
//
// "Lamp": "Level" (a double limited to 0..100, factory 50), "Name" (string),
// "Mode" (an enumeration off/dim/bright over int32), "Serial" (int32, not
// settable from outside). "Spot" derives from it and adds "Angle" (double).
// Each test makes its own classes and deletes them at its end.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "kad/cpp.hpp"
#include "kad/foundation/Exceptions.hpp"
#include "kad/types/EnumStringType.hpp"
#include "kad/types/NumberTypes.hpp"

namespace kad::test {

/// "level": a double from 0 to 100; other values are refused.
class LevelType final : public DoubleDataType {
public:
    const char* getName() override { return "level"; }
    Exception* checkValue(void* value) override {
        const double v = value ? *static_cast<double*>(value) : 0;
        if (v < 0 || v > 100)
            return new ErrorIdException("KAD:test:LevelRange", "Levels go from 0 to 100.");
        return nullptr;
    }
    static LevelType* get() {
        static LevelType type;
        return &type;
    }
};

inline EnumStringType* modeType() {
    static EnumStringType* type = [] {
        auto* t = new EnumStringType("LampMode");
        for (const char* name : {"off", "dim", "bright"}) t->addEnumValue(name);
        return t;
    }();
    return type;
}

struct Lamp {
    double level = 0;
    std::string name;
    std::int32_t mode = 0;
    std::int32_t serial = 0;
};
struct Spot : Lamp {
    double angle = 0;
};

struct LampClass final : NativeClass<Lamp> {
    LampClass() : NativeClass("Lamp") {
        property("Level", &Lamp::level, LevelType::get()).factory(50.0);
        property("Name", &Lamp::name).factory("lamp");
        property("Mode", &Lamp::mode, modeType());
        property("Serial", &Lamp::serial).access("PublicSet", false);
    }
};
struct SpotClass final : NativeClass<Spot, LampClass> {
    explicit SpotClass(LampClass* base) : NativeClass("Spot", base) {
        property("Angle", &Spot::angle).factory(30.0);
    }
};

/// The two classes for one test; instances must be gone before it ends.
class LampTest : public ::testing::Test {
protected:
    ~LampTest() override {
        spot.reset();  // a subclass goes before its superclass
        lamp.reset();
    }
    std::unique_ptr<LampClass> lamp = std::make_unique<LampClass>();
    std::unique_ptr<SpotClass> spot = std::make_unique<SpotClass>(lamp.get());
};

/// Runs `f`, expecting a KaD error whose id is `id`; returns its text.
template <typename F>
std::string expectError(const char* id, F&& f) {
    try {
        f();
    } catch (Exception* e) {
        std::unique_ptr<Exception> owned(e);
        auto* withId = dynamic_cast<ErrorIdException*>(e);
        EXPECT_TRUE(withId && std::string(withId->getId()) == id)
            << "got " << (withId ? withId->getId() : "an exception without id") << ": "
            << e->getMessage();
        return e->getMessage();
    }
    ADD_FAILURE() << "expected the error " << id;
    return {};
}

}  // namespace kad::test
