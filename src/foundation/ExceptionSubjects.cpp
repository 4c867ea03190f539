// ExceptionSubjects.cpp - the name functions exceptions use until the class model installs its own.
#include "foundation/ExceptionSubjects.hpp"

namespace kad {

namespace {
std::string noPropertyName(const KaPropInfo*) { return {}; }
std::string noPropertyClass(const KaPropInfo*) { return "instance"; }
std::string noClassName(const KaClass*) { return {}; }

ExceptionSubjects gSubjects{noPropertyName, noPropertyClass, noClassName};
}  // namespace

ExceptionSubjects& exceptionSubjects() { return gSubjects; }
void installExceptionSubjects(const ExceptionSubjects& subjects) { gSubjects = subjects; }

}  // namespace kad
