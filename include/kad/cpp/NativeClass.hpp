// NativeClass.hpp - compiled classes declared in a few lines.
//
// NativeClass<Native> is a KaClass whose instances each own one Native
// object, created with the node and deleted with it. property() binds a
// property to a data member of Native (a pointer to member): the value is
// read in place and written by assignment, with the member's data type
// (from the C++ type, or one given: a limited double, an enumeration),
// factory value and access flags set where it is declared:
//
//   struct Lamp { double level = 0; std::string label; };
//   struct LampClass : kad::NativeClass<Lamp> {
//       LampClass() : NativeClass("Lamp") {
//           property("Level", &Lamp::level).factory(50.0);
//           property("Label", &Lamp::label).access("PublicSet", false);
//       }
//   };
//
// A subclass names its base class's C++ type and passes the base class:
// NativeClass<Spot, LampClass>("Spot", lampClass), where Spot derives from Lamp. Native objects of a class chain are kept as pointers to
// the root's Native type, so inherited member properties find their members.
// Compiled classes live as long as their package; the descriptors belong to
// the class (they are disposed of through their nodes).
#pragma once

#include <memory>
#include <string>
#include <type_traits>

#include "kad/classmodel/KaClass.hpp"
#include "kad/classmodel/KaPropInfoTemplate.hpp"
#include "kad/cpp/ValueType.hpp"
#include "kad/foundation/Exception.hpp"
#include "kad/foundation/FirstFailure.hpp"
#include "kad/instances/KaInterface.hpp"
#include "kad/instances/NodeRef.hpp"
#include "kad/types/KaTypeRepository.hpp"

namespace kad {

namespace cpp_detail {

/// The registered name of the data type a member of type T gets by default.
template <typename T>
constexpr const char* defaultTypeName = nullptr;
template <>
inline constexpr const char* defaultTypeName<bool> = "bool";
template <>
inline constexpr const char* defaultTypeName<std::int8_t> = "int8";
template <>
inline constexpr const char* defaultTypeName<std::int16_t> = "int16";
template <>
inline constexpr const char* defaultTypeName<std::int32_t> = "int32";
template <>
inline constexpr const char* defaultTypeName<std::int64_t> = "long";
template <>
inline constexpr const char* defaultTypeName<float> = "single";
template <>
inline constexpr const char* defaultTypeName<double> = "double";
template <>
inline constexpr const char* defaultTypeName<std::string> = "string";

/// What a member of type M is read and written as: enumerations as their underlying type.
template <typename M, bool = std::is_enum_v<M>>
struct Stored {
    using type = M;
};
template <typename M>
struct Stored<M, true> {
    using type = std::underlying_type_t<M>;
};

/// The data type `name`, or InvalidTypeException*.
KAD_API KaDataType* requireType(const char* name);

}  // namespace cpp_detail

/// A property stored in the data member `member` of the instance's native object.
template <typename Root, typename Native, typename M>
class MemberProperty final : public KaPropInfoTemplate {
    using S = typename cpp_detail::Stored<M>::type;  // the C++ type of the value cell

public:
    /// `type` null: the member's default data type. Throws the type-mismatch
    /// error when `type` does not hold values of the member's C++ type; this
    /// happens before anything is made.
    static MemberProperty* create(const char* propName, M Native::*member, KaDataType* type) {
        if (!type) type = cpp_detail::requireType(cpp_detail::defaultTypeName<S>);
        if (!ValueTraits<S>::accepts(type))
            cpp_detail::throwTypeMismatch(propName, type, ValueTraits<S>::name);
        return new MemberProperty(propName, member, type);
    }

    /// The value new instances start with (owned by the descriptor).
    MemberProperty& factory(const M& value) {
        void* copy;
        if constexpr (std::is_same_v<S, std::string>) {
            copy = dataType->copy(const_cast<char*>(value.c_str()));
        } else {
            S cell = static_cast<S>(value);
            copy = dataType->copy(&cell);
        }
        if (factoryValue) dataType->destroy(factoryValue);
        factoryValue = copy;
        return *this;
    }
    /// Sets one access flag ("PublicSet", "Copy", "AbortSet", ...).
    MemberProperty& access(const char* flag, bool on) {
        setAccess(flag, on);
        return *this;
    }

    void* getValue(KaDatabaseClient*, KaInterface* instance) override {
        M& m = objectOf(instance)->*member_;
        if constexpr (std::is_same_v<S, std::string>)
            return const_cast<char*>(m.c_str());  // valid while the read locks the node
        else
            return &m;
    }
    void setValue(KaDatabaseClient*, KaInterface* instance, void* value) override {
        objectOf(instance)->*member_ = M(ValueTraits<S>::read(value));
    }

private:
    MemberProperty(const char* propName, M Native::*member, KaDataType* type) : member_(member) {
        static_assert(std::is_same_v<S, std::string> || sizeof(S) == sizeof(M),
                      "the member must have the size of its value cell");
        name = propName;  // borrowed: compiled classes name properties with literals
        dataType = type;
    }
    static Native* objectOf(KaInterface* instance) {
        return static_cast<Native*>(static_cast<Root*>(instance->getObject()));
    }

    M Native::*member_;
};

struct NoBaseClass {};

/// A compiled class whose instances own a Native object; Base is the
/// NativeClass this one derives from (NoBaseClass for none).
template <typename Native, typename Base = NoBaseClass>
class NativeClass : public KaClass {
    static constexpr bool kRoot = std::is_same_v<Base, NoBaseClass>;
    template <typename B, bool = kRoot>
    struct RootOf {
        using type = Native;
    };
    template <typename B>
    struct RootOf<B, false> {
        using type = typename B::RootNative;
    };

public:
    /// The native type at the root of the class chain: what instances hold.
    using RootNative = typename RootOf<Base>::type;
    static_assert(std::is_base_of_v<RootNative, Native>,
                  "a subclass's native type derives from its base's");

    /// A root class named `className` (borrowed).
    explicit NativeClass(const char* className) requires kRoot { this->setName(className, false); }
    /// A subclass of `base`, named `className` (borrowed).
    NativeClass(const char* className, Base* base) requires(!kRoot) {
        this->setName(className, false);
        this->setSuperClass(base);
    }

    /// Adds a property bound to `member`; configure it through the result.
    template <typename M>
    MemberProperty<RootNative, Native, M>& property(const char* propName, M Native::*member,
                                                    KaDataType* type = nullptr) {
        auto* p = MemberProperty<RootNative, Native, M>::create(propName, member, type);
        this->addProperty(p);
        return *p;
    }

    /// The native object of an instance of this class.
    static Native* native(KaInterface* instance) {
        return static_cast<Native*>(static_cast<RootNative*>(instance->getObject()));
    }

    KaInterface* createClassSpecificObject(KaInterface* parent) override {
        std::unique_ptr<Native> object;
        try {
            object.reset(new Native());
        } catch (...) {
            throw currentFailureAsException();  // no std::bad_alloc leaves KaD
        }
        NodeRef node = NodeRef::adopt(new KaInterface(static_cast<RootNative*>(object.get()), this,
                                                      database, kSubTypeLibrary));
        object.release();  // the node's class deletes it now
        if (parent) node->addBelow(parent);
        return node.release();
    }
    KaInterface* createClassSpecificObject(KaInterface* parent, void**, int) override {
        return createClassSpecificObject(parent);
    }
    bool canOtherClassContainThisClass(KaClass*) override { return true; }
    bool canThisClassContainOtherClass(KaClass*) override { return true; }

    KaDatabase* database = nullptr;  // where new instances go; null: the package's default

    void destroyObject(KaInterface* instance) override {
        delete native(instance);
        instance->setObject(nullptr);
    }
};

}  // namespace kad
