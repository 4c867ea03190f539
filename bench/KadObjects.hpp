// KadObjects.hpp - the compiled KaD class the benchmarks use: "BenchItem" with
// three properties (double "Value", int32 "Count", string "Label") whose
// factory values are applied to every new instance, and a class with 40
// double properties named as in kWideNames for the lookup rows; and the same
// three properties on a class defined at run time.
#pragma once

#include "kad/classmodel/KaClass.hpp"
#include "kad/classmodel/KaPropInfoTemplate.hpp"
#include "kad/instances/KaDatabase.hpp"

namespace kadbench {

/// The native object of a BenchItem instance.
struct BenchItemObject {
    double value = 0;
    int count = 0;
    char* label = nullptr;  // host-allocated
};

class BenchItemClass final : public kad::KaClass {
public:
    /// Instances go into `db`. `properties` doubles when `wide`, else the three BenchItem ones.
    BenchItemClass(const char* name, kad::KaDatabase* db, bool wide);

    kad::KaInterface* createClassSpecificObject(kad::KaInterface* parent) override;
    kad::KaInterface* createClassSpecificObject(kad::KaInterface* parent, void**, int) override {
        return createClassSpecificObject(parent);
    }
    bool canOtherClassContainThisClass(kad::KaClass*) override { return true; }
    bool canThisClassContainOtherClass(kad::KaClass*) override { return true; }
    void destroyObject(kad::KaInterface* instance) override;

    kad::KaPropInfo* valueProp = nullptr;  // "Value" (or the first wide property)

private:
    kad::KaDatabase* db_;
};

/// The process-wide database and the two classes (never destroyed).
kad::KaDatabase* benchDatabase();
BenchItemClass* benchItemClass();
BenchItemClass* wideClass();

/// "RuntimeItem": the BenchItem properties with the same factory values, in a
/// class defined at run time (values in per-instance vectors). Never destroyed.
kad::KaClass* runtimeItemClass();
/// Its double property "Value".
kad::KaPropInfo* runtimeValueProp();

}  // namespace kadbench
