// Vector.hpp - an array of untyped pointers, always exactly as long as its contents.
//
// There is no spare capacity: every change of the count reallocates the
// array to the new size with the host allocator. Callers read `count` and
// index `elementData` directly (the array cannot share the name of the
// elements() enumeration); indexes are not checked. A failed reallocation
// throws OutOfMemoryException* and leaves the vector as it was.
#pragma once

#include <cstddef>

#include "kad/Export.hpp"
#include "kad/foundation/Enumeration.hpp"

namespace kad {

class KAD_API Vector {
public:
    Vector() = default;
    ~Vector();
    Vector(const Vector&) = delete;
    Vector& operator=(const Vector&) = delete;

    void addElement(void* p);
    /// Inserts before `index`; `index == count` appends.
    void insertElementAt(void* p, int index);
    void removeElementAt(int index);
    /// Removes the first element equal to `p`; false when there is none.
    bool removeElement(void* p);
    /// The first index at or after `start` holding `p`, or -1.
    int indexOf(void* p, int start) const;
    void removeAllElements();
    /// Sets the count; new slots are null, dropped elements are forgotten.
    void setSize(int n);
    /// Resizes the array to exactly `count` slots.
    void fitArrayToNewSize();
    /// A new enumeration from index 0; it sees elements added meanwhile.
    Enumeration* elements();

    static void* operator new(std::size_t size);
    static void operator delete(void* p) noexcept;

    void** elementData = nullptr;  // exactly `count` slots; null while empty
    int count = 0;

protected:
    /// Reallocates to `n` slots, new slots null; throws and keeps the array on failure.
    void resize(int n);
};

/// Enumerates a vector by index, reading its count at every step.
class KAD_API VectorEnum final : public Enumeration {
public:
    explicit VectorEnum(Vector* vector) : vector_(vector) {}
    bool hasMoreElements() override { return index_ < vector_->count; }
    void* nextElement() override;

private:
    int index_ = 0;
    Vector* vector_;
};

}  // namespace kad
