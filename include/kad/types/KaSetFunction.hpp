// KaSetFunction.hpp - a host function that turns a written value into the stored one.
//
// Set functions are objects of the host (functions written in the Tarsel
// language) and are reference-like: copy() keeps one, release() drops one.
// They are values of the "SetFunction" data type.
#pragma once

#include "kad/Export.hpp"

namespace kad {

class Enumeration;
class KaInterface;
class KaPropInfo;

class KAD_API KaSetFunction {
public:
    virtual ~KaSetFunction();
    /// The value to store when `value` is written to `property` of
    /// `instance`; a new value the caller owns.
    virtual void* invoke(KaInterface* instance, KaPropInfo* property, void* value) = 0;
    /// A function object the caller keeps and drops with release().
    virtual KaSetFunction* copy() = 0;
    virtual bool isEqual(KaSetFunction* other) = 0;
    /// Drops the reference this object stands for.
    virtual void release() = 0;
    /// The host objects the function holds; null here.
    virtual Enumeration* getVeshInterfaces();
};

}  // namespace kad
