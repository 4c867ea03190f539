// GeometryTypes.cpp - the colour, point and rectangle types.

#include "kad/types/GeometryTypes.hpp"

#include <cstddef>

#include "kad/host/Allocator.hpp"
#include "types/TypeSupport.hpp"

namespace kad {

using namespace types_detail;

namespace {

// Equality of two structures of `n` doubles, for types where two null
// values are equal (the same pointer) and one null is not.
bool realsEqual(const double* a, const double* b, int n) {
    // Two null pointers pass this test and count as equal. It also makes a structure equal to
    // itself when it holds NaN, since its numbers are then not looked at.
    if (a == b) return true;
    if (!a || !b) return false;
    // The pointers must lead to at least n doubles in a row. Because == is used, 0.0 and -0.0
    // match here although their bits differ.
    for (int i = 0; i < n; ++i) {
        if (!(a[i] == b[i])) return false;  // NaN never equal
    }
    return true;
}

// Null hashes to 0. Otherwise the running hash is fed back into hashDouble for each number, so the
// result covers the first n doubles in order. Pass the same n as the matching isEqual, or equal
// values could hash differently.
unsigned int hashReals(const double* v, int n) {
    if (!v) return 0;
    unsigned int h = 0;
    for (int i = 0; i < n; ++i) h = hashDouble(h, v[i]);
    return h;
}

// Hashes the raw bytes of the structure, so each byte counts, padding included. It suits
// structures whose fields fill them completely and whose isEqual compares all of those fields.
unsigned int hashInts(const void* v, std::size_t size) { return v ? hashBytes(0, v, size) : 0; }

}  // namespace

// ---- GeometryDataType ------------------------------------------------------

int GeometryDataType::getStorageCategory() { return kStorageObject; }
// The result tells equal from different and gives no order: 0 means equal and 2 any difference. It
// follows the subclass's isEqual, so two null colours give 0 while two null rectangles give 2.
int GeometryDataType::compare(void* a, void* b) { return isEqual(a, b) ? 0 : 2; }
// The value itself is ignored because these structures have a fixed size. A structure of 24 bytes
// reports 192 bits, and 192 / 8 gives 24 again.
int GeometryDataType::getValueSizeInBytes(void*) { return getSizeInBits() / 8; }

// One copy serves the whole family because the subclass supplies the size through getSizeInBits.
// Null stays null. The result is a separate cell that has to be given back through destroy.
void* GeometryDataType::copy(void* value) {
    if (!value) return nullptr;
    return newCell(value, static_cast<std::size_t>(getSizeInBits() / 8));
}

void GeometryDataType::destroy(void* value) { hostRelease(value); }

// ---- "color" ---------------------------------------------------------------

TarselConversion* ColorDataType::fMc = nullptr;
// Starts as null, and getJavaConversion hands out whatever is held at the time of the call.
// Callers must therefore expect null until a conversion has been attached.
JavaConversion* ColorDataType::fJc = nullptr;

// The object is made on the first call and is not deleted, so the pointer stays usable for the
// rest of the run. Each call returns the same object, which lets types be compared by pointer.
ColorDataType* ColorDataType::getType() {
    static ColorDataType* const type = new ColorDataType;
    return type;
}
const char* ColorDataType::getDeclarationName() { return "KaColor"; }
const char* ColorDataType::getName() { return "color"; }
int ColorDataType::getSizeInBits() { return 8 * sizeof(KaColor); }
bool ColorDataType::isEqual(void* a, void* b) {
    // Reads the colour as three doubles in a row, so KaColor has to begin with exactly that
    // layout.
    return realsEqual(static_cast<double*>(a), static_cast<double*>(b), 3);
}
unsigned int ColorDataType::getHashCode(void* value) {
    // Covers the same three doubles as isEqual. Change both counts together.
    return hashReals(static_cast<double*>(value), 3);
}
TarselConversion* ColorDataType::getTarselConversion() { return fMc; }
JavaConversion* ColorDataType::getJavaConversion() { return fJc; }

// This is a different object from the one ColorDataType::getType returns, so a pointer comparison
// tells the two types apart.
OldColorType* OldColorType::getType() {
    static OldColorType* const type = new OldColorType;
    return type;
}
// Differs from "color" in the capital letter alone, so a lookup by name must respect case to keep
// the two types separate.
const char* OldColorType::getName() { return "Color"; }

// ---- "point" ---------------------------------------------------------------

TarselConversion* PointDataType::fMc = nullptr;
JavaConversion* PointDataType::fJc = nullptr;

PointDataType* PointDataType::getType() {
    static PointDataType* const type = new PointDataType;
    return type;
}
const char* PointDataType::getDeclarationName() { return "KaPoint"; }
const char* PointDataType::getName() { return "point"; }
int PointDataType::getSizeInBits() { return 8 * sizeof(KaPoint); }
bool PointDataType::isEqual(void* a, void* b) {
    // Comes before the null test so that two null points are equal. With the order reversed they
    // would differ, as they do for rectangles.
    if (a == b) return true;
    if (!a || !b) return false;
    auto p = static_cast<KaPoint*>(a);
    auto q = static_cast<KaPoint*>(b);
    return p->x == q->x && p->y == q->y;
}
// Takes in the whole KaPoint, while isEqual compares x and y. A field added to the structure would
// change the hash at once and must then be compared in isEqual too. Null gives 0.
unsigned int PointDataType::getHashCode(void* value) { return hashInts(value, sizeof(KaPoint)); }
TarselConversion* PointDataType::getTarselConversion() { return fMc; }
JavaConversion* PointDataType::getJavaConversion() { return fJc; }

OldPointType* OldPointType::getType() {
    static OldPointType* const type = new OldPointType;
    return type;
}
const char* OldPointType::getName() { return "Point"; }

// ---- "rect" ----------------------------------------------------------------

TarselConversion* RectDataType::fMc = nullptr;
JavaConversion* RectDataType::fJc = nullptr;

RectDataType* RectDataType::getType() {
    static RectDataType* const type = new RectDataType;
    return type;
}
const char* RectDataType::getDeclarationName() { return "KaRect"; }
const char* RectDataType::getName() { return "rect"; }
int RectDataType::getSizeInBits() { return 8 * sizeof(KaRect); }
bool RectDataType::isEqual(void* a, void* b) {
    if (!a || !b) return false;  // rectangles: a null value equals nothing, itself included
    // Both pointers are known to be set here. Moving this line above the null test would make two
    // null rectangles equal.
    if (a == b) return true;
    auto r = static_cast<KaRect*>(a);
    auto s = static_cast<KaRect*>(b);
    return r->x == s->x && r->y == s->y && r->width == s->width && r->height == s->height;
}
// A null rectangle hashes to 0 although it equals nothing. That does no harm to hashing, where
// different values may share a hash but equal values may not have different ones.
unsigned int RectDataType::getHashCode(void* value) { return hashInts(value, sizeof(KaRect)); }
TarselConversion* RectDataType::getTarselConversion() { return fMc; }
JavaConversion* RectDataType::getJavaConversion() { return fJc; }

OldRectType* OldRectType::getType() {
    static OldRectType* const type = new OldRectType;
    return type;
}
const char* OldRectType::getName() { return "Rect"; }

// ---- "real point" ----------------------------------------------------------

TarselConversion* Real_pointDataType::fMc = nullptr;
JavaConversion* Real_pointDataType::fJc = nullptr;

Real_pointDataType* Real_pointDataType::getType() {
    static Real_pointDataType* const type = new Real_pointDataType;
    return type;
}
const char* Real_pointDataType::getDeclarationName() { return "KaRealPoint"; }
const char* Real_pointDataType::getName() { return "real point"; }
int Real_pointDataType::getSizeInBits() { return 8 * sizeof(KaRealPoint); }
bool Real_pointDataType::isEqual(void* a, void* b) {
    // Compares x and y as two consecutive doubles. A point holding NaN is equal to itself through
    // the same pointer but differs from its own copy.
    return realsEqual(static_cast<double*>(a), static_cast<double*>(b), 2);
}
unsigned int Real_pointDataType::getHashCode(void* value) {
    return hashReals(static_cast<double*>(value), 2);
}
TarselConversion* Real_pointDataType::getTarselConversion() { return fMc; }
JavaConversion* Real_pointDataType::getJavaConversion() { return fJc; }

OldRealPointType* OldRealPointType::getType() {
    static OldRealPointType* const type = new OldRealPointType;
    return type;
}
const char* OldRealPointType::getName() { return "RealPoint"; }

// ---- "real point3" ---------------------------------------------------------

TarselConversion* Real_point3DataType::fMc = nullptr;
JavaConversion* Real_point3DataType::fJc = nullptr;

Real_point3DataType* Real_point3DataType::getType() {
    static Real_point3DataType* const type = new Real_point3DataType;
    return type;
}
const char* Real_point3DataType::getDeclarationName() { return "KaRealPoint3"; }
const char* Real_point3DataType::getName() { return "real point3"; }
int Real_point3DataType::getSizeInBits() { return 8 * sizeof(KaRealPoint3); }
bool Real_point3DataType::isEqual(void* a, void* b) {
    // Three doubles are read from each side, so this type must not be handed a value of the
    // two-number "real point" type.
    return realsEqual(static_cast<double*>(a), static_cast<double*>(b), 3);
}
unsigned int Real_point3DataType::getHashCode(void* value) {
    // The count of 3 matches isEqual, so the third number affects the hash as well.
    return hashReals(static_cast<double*>(value), 3);
}
TarselConversion* Real_point3DataType::getTarselConversion() { return fMc; }
JavaConversion* Real_point3DataType::getJavaConversion() { return fJc; }

OldRealPoint3Type* OldRealPoint3Type::getType() {
    static OldRealPoint3Type* const type = new OldRealPoint3Type;
    return type;
}
const char* OldRealPoint3Type::getName() { return "RealPoint3"; }

// ---- "real rect" -----------------------------------------------------------

TarselConversion* Real_rectDataType::fMc = nullptr;
JavaConversion* Real_rectDataType::fJc = nullptr;

Real_rectDataType* Real_rectDataType::getType() {
    static Real_rectDataType* const type = new Real_rectDataType;
    return type;
}
const char* Real_rectDataType::getDeclarationName() { return "KaRealRect"; }
const char* Real_rectDataType::getName() { return "real rect"; }
int Real_rectDataType::getSizeInBits() { return 8 * sizeof(KaRealRect); }
bool Real_rectDataType::isEqual(void* a, void* b) {
    if (!a || !b) return false;  // rectangles: a null value equals nothing, itself included
    // realsEqual would accept two null pointers as equal, so the null test has to run before this
    // call.
    return realsEqual(static_cast<double*>(a), static_cast<double*>(b), 4);
}
unsigned int Real_rectDataType::getHashCode(void* value) {
    // Null still hashes to 0 here, although isEqual rejects it. For other values all four doubles
    // compared by isEqual enter the hash.
    return hashReals(static_cast<double*>(value), 4);
}
TarselConversion* Real_rectDataType::getTarselConversion() { return fMc; }
JavaConversion* Real_rectDataType::getJavaConversion() { return fJc; }

OldRealRectType* OldRealRectType::getType() {
    static OldRealRectType* const type = new OldRealRectType;
    return type;
}
const char* OldRealRectType::getName() { return "RealRect"; }

}  // namespace kad
