// consumer.cpp - a C++ program built against an installed KaD.
//
// It checks what only works across the library boundary: the umbrella header
// compiles outside the source tree, exceptions thrown inside libkad.so are
// caught here by their KaD type, and the value types answer by name.
#include <kad/kad.hpp>

#include <cstdio>
#include <cstring>
#include <memory>

using namespace kad;

int main() {
    int failures = 0;
    auto check = [&](bool ok, const char* what) {
        if (!ok) {
            std::fprintf(stderr, "consumer: check failed: %s\n", what);
            ++failures;
        }
    };

    KaDataType* dbl = KaTypeRepository::getType("double", false);
    check(dbl != nullptr, "the \"double\" type is registered");
    if (StringConversion* text = dbl ? dbl->getStringConversion() : nullptr) {
        void* value = text->convertFromString("0.25");
        char* back = text->convertToString(value);
        check(back && std::strcmp(back, "0.25") == 0, "a double goes to text and back");
        hostRelease(back);
        dbl->destroy(value);
    }

    KaPartialMatchNameSpaceManager names;
    static char position[] = "Position", positionMode[] = "PositionMode";
    names.allocateName(position, position);
    names.allocateName(positionMode, positionMode);
    check(names.getNamedObject("PositionM") == positionMode, "a unique prefix selects its name");
    bool caught = false;
    try {
        names.getNamedObject("Posit");
    } catch (Exception* e) {
        std::unique_ptr<Exception> owned(e);
        caught = dynamic_cast<ErrorIdException*>(e) != nullptr;
    }
    check(caught, "an ambiguous prefix throws a KaD exception the caller can catch by type");

    check(kaGetInterfaceCount() >= 0, "the node count is readable");
    std::printf("consumer (C++, find_package): %s\n", failures ? "FAILED" : "ok");
    return failures ? 1 : 0;
}
