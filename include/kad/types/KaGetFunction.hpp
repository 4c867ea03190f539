// KaGetFunction.hpp - a host function that computes a property's value on read.
//
// Get functions are objects of the host (functions written in the Tarsel
// language) and are reference-like: copy() keeps one, release() drops one.
// They are values of the "GetFunction" data type.
#pragma once

#include "kad/Export.hpp"

namespace kad {

class Enumeration;
class KaInterface;
class KaPropInfo;

class KAD_API KaGetFunction {
public:
    virtual ~KaGetFunction();
    /// The value of `property` on `instance`, given the stored value; a new
    /// value the caller owns.
    virtual void* invoke(KaInterface* instance, KaPropInfo* property, void* value) = 0;
    /// A function object the caller keeps and drops with release().
    virtual KaGetFunction* copy() = 0;
    virtual bool isEqual(KaGetFunction* other) = 0;
    /// Drops the reference this object stands for.
    virtual void release() = 0;
    /// The host objects the function holds; null here.
    virtual Enumeration* getVeshInterfaces();
};

}  // namespace kad
