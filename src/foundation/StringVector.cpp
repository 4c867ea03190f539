// StringVector.cpp - a Vector owning copies of its strings.
#include "kad/foundation/StringVector.hpp"

#include <cstring>

#include "kad/foundation/Exception.hpp"
#include "kad/foundation/HostAllocated.hpp"
#include "kad/host/Allocator.hpp"

namespace kad {

namespace {

// A copy of `s` from the host allocator (null stays null); throws on failure.
char* copyOf(const char* s) { return duplicateOrThrow(s); }

// Owns a fresh copy until the vector has taken it.
struct CopyHold {
    char* text;
    // Frees the copy when the vector's method throws before taking it. After release() text is
    // null and the vector is the owner.
    ~CopyHold() { hostRelease(text); }
    char* release() {
        char* t = text;
        text = nullptr;
        return t;
    }
};

}  // namespace

// Runs before ~Vector releases the pointer array, so the strings can still be reached here.
StringVector::~StringVector() {
    for (int i = 0; i < count; ++i) hostRelease(elementData[i]);
}

void StringVector::addElement(const char* s) {
    CopyHold copy{copyOf(s)};
    Vector::addElement(copy.text);
    copy.release();
}

void StringVector::insertElementAt(const char* s, int index) {
    CopyHold copy{copyOf(s)};
    Vector::insertElementAt(copy.text, index);
    copy.release();
}

void StringVector::setElementAt(const char* s, int index) {
    if (index < 0 || index >= count) return;
    // Copying first keeps the old element intact if the allocation throws, and lets s be the very
    // string that is being replaced.
    char* copy = copyOf(s);
    hostRelease(elementData[index]);
    elementData[index] = copy;
}

void StringVector::removeElementAt(int index) {
    hostRelease(elementData[index]);
    elementData[index] = nullptr;
    Vector::removeElementAt(index);
}

bool StringVector::removeElement(const char* s) {
    int index = indexOf(s, 0);
    if (index < 0) return false;
    removeElementAt(index);
    return true;
}

int StringVector::indexOf(const char* s, int start) const {
    // A null argument and a null element are compared as the same text, so searching for null can
    // find a null element.
    const char* wanted = s ? s : "";
    for (int i = start; i < count; ++i) {
        const char* e = elementAt(i);
        if (std::strcmp(e ? e : "", wanted) == 0) return i;
    }
    return -1;
}

void StringVector::removeAllElements() {
    for (int i = 0; i < count; ++i) {
        hostRelease(elementData[i]);
        elementData[i] = nullptr;
    }
    Vector::removeAllElements();
}

void StringVector::setSize(int n) {
    // With count 5 and n 2, slots 2 to 4 are freed before the base drops them. A negative n starts
    // at slot 0 instead of indexing before the array.
    for (int i = n < 0 ? 0 : n; i < count; ++i) {
        hostRelease(elementData[i]);
        elementData[i] = nullptr;
    }
    Vector::setSize(n);
}

StringVector* StringVector::copy(StringVector* source) {
    StringVector* result = new StringVector;
    try {
        // addElement() duplicates each string, so the result shares none with source.
        for (int i = 0; i < source->count; ++i) result->addElement(source->elementAt(i));
    } catch (...) {
        delete result;
        throw;
    }
    return result;
}

}  // namespace kad
