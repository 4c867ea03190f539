// tour.cpp - a short walk through what KaD offers so far.
//
// Run it with ./scripts/tour.sh. Each section prints what it does and what
// KaD answered.
#include <kad/kad.hpp>

#include <cstdio>
#include <memory>

using namespace kad;

namespace {

void section(const char* title) { std::printf("\n== %s\n", title); }

void namesByUniquePrefix() {
    section("Names found by any unique prefix, ignoring case");
    KaPartialMatchNameSpaceManager names;
    static const char* kNames[] = {"Position", "PositionMode", "PositionLimit", "positron"};
    for (const char* n : kNames) names.allocateName(n, const_cast<char*>(n));
    for (const char* text : {"Position", "PositionM", "positionl", "positr", "Posit", "Q"}) {
        try {
            void* found = names.getNamedObject(text);
            std::printf("  %-10s -> %s\n", text, found ? static_cast<const char*>(found) : "(none)");
        } catch (Exception* e) {
            std::unique_ptr<Exception> owned(e);
            std::printf("  %-10s -> error: %s\n", text, e->getMessage());
        }
    }
}

void errorsAndStatus() {
    section("Errors carry a message id and a readable text");
    std::unique_ptr<ErrorIdException> e(new ClassRedefinedException("Axes"));
    std::printf("  id:   %s\n  text: %s\n", e->getId(), e->getMessage());

    section("E operations collect errors in a status (here through the C interface)");
    KaErrorStatus* status = kaErrorStatusCreate();
    std::printf("  fresh status has errors: %s\n", kaErrorStatusIsError(status) ? "yes" : "no");
    status->setLastError(new InterfaceLockedException);
    status->setLastError(new IndexRangeException("Children", 7));
    std::printf("  after two errors: %d recorded, last: %s\n", status->getNumberOfErrors(),
                kaErrorStatusGetLastMessage(status));
    kaErrorStatusDestroy(status);
}

void tablesAndVectors() {
    section("A hash table enumerates bucket by bucket, newest first within one");
    Hashtable table(50);
    table.put("a", "value of 'a' (bucket 47)");
    table.put("A", "value of 'A' (bucket 15)");
    table.put_i("b", "value of 'b' (bucket 48)");
    std::unique_ptr<Enumeration> values(table.elements());
    while (values->hasMoreElements())
        std::printf("  %s\n", static_cast<const char*>(values->nextElement()));

    section("Out of memory is reported, and the vector stays as it was");
    StringVector strings;
    strings.addElement("kept");
    try {
        AllocationFailureScope failNext(AllocationFailureScope::Kind::Nth, 1);
        strings.addElement("lost");
    } catch (Exception* e) {
        std::unique_ptr<Exception> owned(e);
        std::printf("  addElement failed: %s; count is still %d (\"%s\")\n", e->getMessage(),
                    strings.count, strings.elementAt(0));
    }
}

void warnings() {
    section("Warnings go to an in-memory log, never to the terminal");
    warningLog().clear();
    warningService().inexactPropertyName("pos", "Position");
    for (const Warning& w : warningLog().entries())
        std::printf("  %s: %s\n", w.id.c_str(), w.text.c_str());
    warningLog().clear();
}

}  // namespace

int main() {
    std::printf("KaD tour (self test returns %d)\n", testKaD());
    namesByUniquePrefix();
    errorsAndStatus();
    tablesAndVectors();
    warnings();
    return 0;
}
