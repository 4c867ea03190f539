// KaMethodSignature.hpp - the argument and result types of a method or constructor.
//
// A signature lists the data types and names of the inputs and the data
// types of the outputs. Types are process-wide and not owned; names are
// owned copies. Signatures come from the host allocator.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kad/Export.hpp"

namespace kad {

class KaDataType;
class KaInterface;
class StringVector;
class Vector;

class KAD_API KaMethodSignature {
public:
    /// Empty lists, fixed number of inputs. Throws OutOfMemoryException*.
    KaMethodSignature();
    /// Copies the three lists (names as new copies) and the variable-input flag.
    KaMethodSignature(const KaMethodSignature& other);
    KaMethodSignature& operator=(const KaMethodSignature&) = delete;

    virtual ~KaMethodSignature();
    /// Appends a non-null type.
    virtual void addReturnType(KaDataType* type);
    /// Appends the type the repository (or a type server) knows by `typeName`.
    virtual void addReturnType(const char* typeName);
    /// Empties the argument types and names; the return types stay.
    virtual void clearInputArguments();
    virtual void clearReturnTypes();
    virtual int getNumberOfReturnArgs();
    /// The i-th return type, or null when `i` is not an index of the list.
    virtual KaDataType* getReturnType(int i);

    /// Appends a non-null type with `argName`, or with "arg<n>" where n is
    /// the number of names before it. A null type adds nothing.
    void addArgument(KaDataType* type, const char* argName);
    /// Looks the type up by name (asking the type servers); unknown names add nothing.
    void addArgument(const char* typeName, const char* argName);
    int getNumberOfArguments() const;
    /// The i-th element, or null when `i` is not an index of the list.
    KaDataType* getArgumentType(int i) const;
    const char* getArgumentName(int i) const;

    /// Greater than 0 when the method takes a variable number of inputs.
    std::int32_t getVarargin() const { return varargin; }
    void setVarargin(std::int32_t v) { varargin = v; }

    static void* operator new(std::size_t size);
    static void operator delete(void* p) noexcept;

protected:
    Vector* argumentTypes;        // KaDataType*, not owned
    StringVector* argumentNames;  // owned copies
    Vector* returnTypes;          // KaDataType*, not owned
    std::int32_t varargin = 0;    // > 0: variable number of inputs
};

/// The signature behind a signature meta-object that belongs to a method:
/// it remembers that method's node.
class KAD_API KaMethodSignatureRef : public KaMethodSignature {
public:
    explicit KaMethodSignatureRef(KaInterface* method) : methodNode(method) {}
    KaMethodSignatureRef(const KaMethodSignature& signature, KaInterface* method)
        : KaMethodSignature(signature),
          methodNode(method) {}

    KaInterface* getMethodNode() const { return methodNode; }

protected:
    KaInterface* methodNode;  // the method's node; not counted
};

}  // namespace kad
