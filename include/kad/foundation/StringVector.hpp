// StringVector.hpp - a Vector that owns copies of C strings.
//
// Every element is a copy made with the host string duplicator (or null) and
// released with the host allocator. Adding copies the string first, so a
// failure leaves the vector unchanged.
#pragma once

#include "kad/foundation/Vector.hpp"

namespace kad {

class KAD_API StringVector : public Vector {
public:
    StringVector() = default;
    ~StringVector();

    void addElement(const char* s);
    void insertElementAt(const char* s, int index);
    /// Replaces the string at `index`; does nothing when `index >= count`.
    void setElementAt(const char* s, int index);
    void removeElementAt(int index);
    bool removeElement(const char* s);
    /// First index at or after `start` whose string equals `s` (null equals "").
    int indexOf(const char* s, int start) const;
    void removeAllElements();
    void setSize(int n);

    const char* elementAt(int index) const { return static_cast<const char*>(elementData[index]); }

    /// A new StringVector with copies of all strings of `source`.
    static StringVector* copy(StringVector* source);
};

}  // namespace kad
