// Vector.cpp - the exact-size pointer array.
#include "kad/foundation/Vector.hpp"

#include <cstring>

#include "kad/foundation/Exception.hpp"
#include "kad/foundation/HostAllocated.hpp"
#include "kad/host/Allocator.hpp"

namespace kad {

// Holds untyped pointers in an array that is reallocated as its length changes, with no spare
// capacity tracked. Growth goes through resize(), which throws before count or elementData change,
// while removal carries on when a reallocation is refused. The pointers are borrowed: the
// destructor releases only the array, and an owning subclass such as StringVector frees its
// elements before the base methods drop them.
void* Vector::operator new(std::size_t size) { return allocateOrThrow(size); }

void Vector::operator delete(void* p) noexcept { releaseAllocated(p); }

Vector::~Vector() { hostRelease(elementData); }

void Vector::resize(int n) {
    if (n <= 0) {
        hostRelease(elementData);
        elementData = nullptr;
        count = 0;
        return;
    }
    void** grown = static_cast<void**>(
        hostReallocate(elementData, static_cast<std::size_t>(n) * sizeof(void*)));
    // A failed reallocation keeps the old array and count.
    OutOfMemoryException::check(grown == nullptr);
    // count is still the old length here, so just the added slots are cleared: growing from 2 to 5
    // nulls slots 2, 3 and 4.
    for (int i = count; i < n; ++i) grown[i] = nullptr;
    elementData = grown;
    count = n;
}

void Vector::addElement(void* p) {
    resize(count + 1);
    elementData[count - 1] = p;
}

void Vector::insertElementAt(void* p, int index) {
    resize(count + 1);
    // resize() has already raised count: inserting at 1 into three elements leaves 4 - 1 - 1 = 2
    // pointers to move up.
    std::memmove(elementData + index + 1, elementData + index,
                 static_cast<std::size_t>(count - 1 - index) * sizeof(void*));
    elementData[index] = p;
}

void Vector::removeElementAt(int index) {
    std::memmove(elementData + index, elementData + index + 1,
                 static_cast<std::size_t>(count - 1 - index) * sizeof(void*));
    // Shrinking cannot fail in a way that loses elements: on a refused
    // reallocation the larger array is kept and only the count drops.
    int n = count - 1;
    // A zero-byte reallocation in DefaultAllocator frees the block and returns null, which the
    // test below would take for a refusal and keep the freed pointer.
    if (n == 0) {
        resize(0);
        return;
    }
    void** shrunk = static_cast<void**>(
        hostReallocate(elementData, static_cast<std::size_t>(n) * sizeof(void*)));
    if (shrunk) elementData = shrunk;
    count = n;
}

bool Vector::removeElement(void* p) {
    int index = indexOf(p, 0);
    if (index < 0) return false;
    removeElementAt(index);
    return true;
}

int Vector::indexOf(void* p, int start) const {
    for (int i = start; i < count; ++i)
        if (elementData[i] == p) return i;
    return -1;
}

void Vector::removeAllElements() { resize(0); }

void Vector::setSize(int n) {
    if (n < count) {
        if (n <= 0) {
            resize(0);
            return;
        }
        void** shrunk = static_cast<void**>(
            hostReallocate(elementData, static_cast<std::size_t>(n) * sizeof(void*)));
        if (shrunk) elementData = shrunk;
        count = n;
        return;
    }
    resize(n);
}

void Vector::fitArrayToNewSize() {
    if (count == 0) {
        resize(0);
        return;
    }
    void** fitted = static_cast<void**>(
        hostReallocate(elementData, static_cast<std::size_t>(count) * sizeof(void*)));
    OutOfMemoryException::check(fitted == nullptr);
    elementData = fitted;
}

Enumeration* Vector::elements() { return new VectorEnum(this); }

void* VectorEnum::nextElement() {
    // count is read on each call, so elements appended during a walk are visited too. A stored
    // null looks the same as the end.
    if (index_ >= vector_->count) return nullptr;
    return vector_->elementData[index_++];
}

}  // namespace kad
