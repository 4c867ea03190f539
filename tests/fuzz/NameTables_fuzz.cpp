// NameTables_fuzz.cpp - the name dictionaries against a naive reference.
//
// The input is a list of operations (put, remove, lookups of whole names and
// of prefixes) over short names from a small alphabet, so that names collide
// and share prefixes. Each operation is applied to an exact case-sensitive
// table, an exact case-insensitive table and a unique-prefix table, and to a
// reference map of each; every answer must agree with the reference.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "fuzz/FuzzInput.hpp"
#include "kad/foundation/Enumeration.hpp"
#include "kad/foundation/ExactStringHashtable.hpp"
#include "kad/foundation/Exception.hpp"
#include "kad/foundation/Exceptions.hpp"
#include "kad/foundation/PartialStringMatchTable.hpp"

using kad::fuzz::check;

namespace {

constexpr const char* kAlphabet = "aAbBc_1";
constexpr unsigned kMaxNameLength = 5;
constexpr int kObjects = 16;
int gObjects[kObjects];  // the objects stored under names: their addresses

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

bool startsWith(const std::string& name, const std::string& prefix) {
    return name.size() >= prefix.size() && name.compare(0, prefix.size(), prefix) == 0;
}

std::multiset<void*> tableObjects(kad::StringDictionary& table) {
    std::multiset<void*> seen;
    std::unique_ptr<kad::Enumeration> all(table.elements());
    while (all->hasMoreElements()) seen.insert(all->nextElement());
    return seen;
}

std::multiset<void*> referenceObjects(const std::map<std::string, void*>& reference) {
    std::multiset<void*> seen;
    for (const auto& [name, object] : reference) seen.insert(object);
    return seen;
}

/// The unique-prefix table's answer for `text`: its object, null, or the
/// marker for an ambiguous prefix.
int gAmbiguous;
void* const kAmbiguous = &gAmbiguous;

void* partialGet(kad::PartialStringMatchTable& table, const std::string& text) {
    try {
        return table.get(text.c_str());
    } catch (kad::AmbiguousNameException* e) {
        delete e;
        return kAmbiguous;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kad::fuzz::FuzzInput in(data, size);
    std::deque<std::string> names;  // the tables borrow names: they live until the end
    kad::ExactStringHashtable sensitive(true), insensitive(false);
    kad::PartialStringMatchTable partial;
    std::map<std::string, void*> sensitiveRef;
    std::map<std::string, void*> insensitiveRef;          // by lower-cased name
    std::map<std::string, std::string> insensitiveNames;  // lower-cased -> as stored
    bool removed = false;  // a removal never shortens the prefixes that select a name

    while (!in.empty()) {
        const unsigned op = in.below(4);
        names.push_back(in.name(kAlphabet, kMaxNameLength));
        const std::string& name = names.back();
        const std::string key = lower(name);
        void* object = &gObjects[in.below(kObjects)];
        switch (op) {
            case 0:  // put
                sensitive.put(name.c_str(), object);
                insensitive.put(name.c_str(), object);
                partial.put(name.c_str(), object);
                sensitiveRef[name] = object;
                insensitiveRef[key] = object;
                insensitiveNames[key] = name;
                break;
            case 1:  // remove
                sensitive.remove(name.c_str());
                insensitive.remove(name.c_str());
                partial.remove(name.c_str());
                sensitiveRef.erase(name);
                insensitiveRef.erase(key);
                insensitiveNames.erase(key);
                removed = true;
                break;
            default: {  // look up a whole name, then a prefix of it
                auto found = sensitiveRef.find(name);
                check(sensitive.get(name.c_str()) ==
                          (found == sensitiveRef.end() ? nullptr : found->second),
                      "case-sensitive get " + name);
                check(sensitive.containsKey(name.c_str()) == (found != sensitiveRef.end()),
                      "case-sensitive containsKey " + name);
                auto foundCi = insensitiveRef.find(key);
                void* expected = foundCi == insensitiveRef.end() ? nullptr : foundCi->second;
                check(insensitive.get(name.c_str()) == expected, "case-insensitive get " + name);
                check(insensitive.containsKey(name.c_str()) == (expected != nullptr),
                      "case-insensitive containsKey " + name);
                check(partial.containsKey(name.c_str()) == (expected != nullptr),
                      "prefix table containsKey " + name);
                if (expected)
                    check(partialGet(partial, name) == expected,
                          "prefix table get of a stored name " + name);

                const std::string asTyped =
                    name.substr(0, 1 + in.below(static_cast<unsigned>(name.size())));
                const std::string prefix = lower(asTyped);
                int matching = 0;
                void* only = nullptr;
                bool exact = false;
                for (const auto& [k, o] : insensitiveRef) {
                    if (!startsWith(k, prefix)) continue;
                    ++matching;
                    only = o;
                    if (k == prefix) exact = true;
                }
                void* got = partialGet(partial, asTyped);
                if (matching == 0) {
                    check(got == nullptr, "prefix " + prefix + " selects a name none begins with");
                } else if (exact) {
                    check(got == insensitiveRef[prefix],
                          "prefix " + prefix + " equal to a name selects another");
                } else if (matching > 1) {
                    check(got == kAmbiguous,
                          "prefix " + prefix + " shared by several names is not ambiguous");
                } else {
                    check(got == only || (removed && got == kAmbiguous),
                          "prefix " + prefix + " of one name does not select it");
                }
                break;
            }
        }
        check(tableObjects(sensitive) == referenceObjects(sensitiveRef), "case-sensitive elements");
        check(tableObjects(insensitive) == referenceObjects(insensitiveRef),
              "case-insensitive elements");
        check(tableObjects(partial) == referenceObjects(insensitiveRef), "prefix table elements");
    }
    return 0;
}
