// GeometryTypes.hpp - the colour, point and rectangle types, with their aliases.
//
// A value points at one of the structures below, allocated with the host
// allocator. Two values are equal when all components are (a NaN component
// never is); they are otherwise not comparable. None has a text form.
#pragma once

#include <cstdint>

#include "kad/types/FundamentalDataType.hpp"

namespace kad {

/// Value of "color".
struct KaColor {
    double red;
    double green;
    double blue;
};

/// Value of "point".
struct KaPoint {
    std::int16_t x;
    std::int16_t y;
};

/// Value of "rect".
struct KaRect {
    std::int32_t x;
    std::int32_t y;
    std::int32_t width;
    std::int32_t height;
};

/// Value of "real point".
struct KaRealPoint {
    double x;
    double y;
};

/// Value of "real point3".
struct KaRealPoint3 {
    double x;
    double y;
    double z;
};

/// Value of "real rect".
struct KaRealRect {
    double x;
    double y;
    double width;
    double height;
};

/// Behaviour shared by the structure types: category 7, a copy of the
/// structure (null for null), compare() 0 when equal else 2, and a hash of
/// the components so that equal values hash alike.
class KAD_API GeometryDataType : public FundamentalDataType {
public:
    int getStorageCategory() override;
    int compare(void* a, void* b) override;
    int getValueSizeInBytes(void* value) override;
    void* copy(void* value) override;
    void destroy(void* value) override;

protected:
    GeometryDataType() = default;
};

/// "color".
class KAD_API ColorDataType : public GeometryDataType {
public:
    static ColorDataType* getType();

    const char* getDeclarationName() override;
    const char* getName() override;
    int getSizeInBits() override;
    /// Same pointer: true; one null: false; else all components equal.
    bool isEqual(void* a, void* b) override;
    unsigned int getHashCode(void* value) override;
    TarselConversion* getTarselConversion() override;
    JavaConversion* getJavaConversion() override;

    static TarselConversion* fMc;
    static JavaConversion* fJc;
};

/// "Color".
class KAD_API OldColorType final : public ColorDataType {
public:
    static OldColorType* getType();
    const char* getName() override;
};

/// "point".
class KAD_API PointDataType : public GeometryDataType {
public:
    static PointDataType* getType();

    const char* getDeclarationName() override;
    const char* getName() override;
    int getSizeInBits() override;
    /// Same pointer: true; one null: false; else both components equal.
    bool isEqual(void* a, void* b) override;
    unsigned int getHashCode(void* value) override;
    TarselConversion* getTarselConversion() override;
    JavaConversion* getJavaConversion() override;

    static TarselConversion* fMc;
    static JavaConversion* fJc;
};

/// "Point".
class KAD_API OldPointType final : public PointDataType {
public:
    static OldPointType* getType();
    const char* getName() override;
};

/// "rect".
class KAD_API RectDataType : public GeometryDataType {
public:
    static RectDataType* getType();

    const char* getDeclarationName() override;
    const char* getName() override;
    int getSizeInBits() override;
    /// Either null (also both): false; same pointer: true; else all four equal.
    bool isEqual(void* a, void* b) override;
    unsigned int getHashCode(void* value) override;
    TarselConversion* getTarselConversion() override;
    JavaConversion* getJavaConversion() override;

    static TarselConversion* fMc;
    static JavaConversion* fJc;
};

/// "Rect".
class KAD_API OldRectType final : public RectDataType {
public:
    static OldRectType* getType();
    const char* getName() override;
};

/// "real point".
class KAD_API Real_pointDataType : public GeometryDataType {
public:
    static Real_pointDataType* getType();

    const char* getDeclarationName() override;
    const char* getName() override;
    int getSizeInBits() override;
    /// Same pointer: true; one null: false; else both components equal.
    bool isEqual(void* a, void* b) override;
    unsigned int getHashCode(void* value) override;
    TarselConversion* getTarselConversion() override;
    JavaConversion* getJavaConversion() override;

    static TarselConversion* fMc;
    static JavaConversion* fJc;
};

/// "RealPoint".
class KAD_API OldRealPointType final : public Real_pointDataType {
public:
    static OldRealPointType* getType();
    const char* getName() override;
};

/// "real point3".
class KAD_API Real_point3DataType : public GeometryDataType {
public:
    static Real_point3DataType* getType();

    const char* getDeclarationName() override;
    const char* getName() override;
    int getSizeInBits() override;
    /// Same pointer: true; one null: false; else all three components equal.
    bool isEqual(void* a, void* b) override;
    unsigned int getHashCode(void* value) override;
    TarselConversion* getTarselConversion() override;
    JavaConversion* getJavaConversion() override;

    static TarselConversion* fMc;
    static JavaConversion* fJc;
};

/// "RealPoint3".
class KAD_API OldRealPoint3Type final : public Real_point3DataType {
public:
    static OldRealPoint3Type* getType();
    const char* getName() override;
};

/// "real rect".
class KAD_API Real_rectDataType : public GeometryDataType {
public:
    static Real_rectDataType* getType();

    const char* getDeclarationName() override;
    const char* getName() override;
    int getSizeInBits() override;
    /// Either null (also both): false; same pointer: true; else all four equal.
    bool isEqual(void* a, void* b) override;
    unsigned int getHashCode(void* value) override;
    TarselConversion* getTarselConversion() override;
    JavaConversion* getJavaConversion() override;

    static TarselConversion* fMc;
    static JavaConversion* fJc;
};

/// "RealRect".
class KAD_API OldRealRectType final : public Real_rectDataType {
public:
    static OldRealRectType* getType();
    const char* getName() override;
};

}  // namespace kad
