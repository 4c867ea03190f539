// ExceptionSubjects.hpp - how exceptions name the properties and classes they concern.
//
// Some exceptions take a property descriptor or a class, which live in the
// class model above the foundation. The class model installs these name
// functions when it loads; until then (and for null subjects) a property is
// nameless and belongs to "instance".
#pragma once

#include <string>

namespace kad {

class KaPropInfo;
class KaClass;

struct ExceptionSubjects {
    /// The property's name ("" for null).
    std::string (*propertyName)(const KaPropInfo* property);
    /// The full name of the property's class, or "instance" when it has none.
    std::string (*propertyClassName)(const KaPropInfo* property);
    /// The full name of the class ("" for null).
    std::string (*classFullName)(const KaClass* cls);
};

ExceptionSubjects& exceptionSubjects();
void installExceptionSubjects(const ExceptionSubjects& subjects);

}  // namespace kad
