// The plain C++ floor: the least an object system could do for the same work.
// Objects are made in PlainObjects.cpp so that calls through PlainItem stay
// real virtual calls in the benchmark programs.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kadbench {

// An object with three properties (double, int, string) with default values,
// a virtual setter that stores a double and calls one listener.
class PlainItem {
public:
    using Listener = std::function<void(PlainItem&, double)>;

    virtual ~PlainItem() = default;
    virtual void setValue(double v) = 0;
    virtual double value() const = 0;

    Listener listener;
};

// Creates an item with value 1.5, count 7, name "default".
PlainItem* makePlainItem();

// A node of a tree of plain structs, linked first child / next sibling.
struct PlainNode {
    PlainNode* parent = nullptr;
    PlainNode* firstChild = nullptr;
    PlainNode* lastChild = nullptr;
    PlainNode* nextSibling = nullptr;
    double value = 0;
};

// Builds the benchmark tree (see kTreeNodes); `scratch` is reused storage.
PlainNode* buildPlainTree(std::vector<PlainNode*>& scratch);
// Destroys a tree in constant memory.
void destroyPlainTree(PlainNode* root);

}  // namespace kadbench
