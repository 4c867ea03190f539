/*
 * Implements an item whose setter stores a changed double before calling its listener, and a
 * linked tree built in index order and freed without recursion.
 */
#include "PlainObjects.hpp"

#include "BenchNames.hpp"

namespace kadbench {
namespace {

class PlainItemImpl final : public PlainItem {
public:
    void setValue(double v) override {
        if (v == value_) return;
        value_ = v;
        if (listener) listener(*this, v);
    }
    double value() const override { return value_; }
    int count() const { return count_; }
    const std::string& name() const { return name_; }

private:
    double value_ = 1.5;
    int count_ = 7;
    std::string name_ = "default";
};

}  // namespace

PlainItem* makePlainItem() { return new PlainItemImpl; }

PlainNode* buildPlainTree(std::vector<PlainNode*>& scratch) {
    scratch.clear();
    scratch.reserve(kTreeNodes);
    scratch.push_back(new PlainNode);
    for (std::size_t i = 1; i < kTreeNodes; ++i) {
        // treeParent(i) must be below i, since only earlier nodes are in scratch.
        PlainNode* parent = scratch[treeParent(i)];
        PlainNode* n = new PlainNode;
        n->parent = parent;
        n->value = static_cast<double>(i);
        if (parent->lastChild)
            parent->lastChild->nextSibling = n;
        else
            parent->firstChild = n;
        parent->lastChild = n;
        scratch.push_back(n);
    }
    return scratch[0];
}

// Unlinks a first child and descends into it, deletes a node once it has no children left, then
// climbs to its parent. The root's parent must be null for the loop to end.
void destroyPlainTree(PlainNode* root) {
    PlainNode* n = root;
    while (n) {
        if (PlainNode* c = n->firstChild) {
            n->firstChild = c->nextSibling;
            n = c;
        } else {
            PlainNode* up = n->parent;
            delete n;
            n = up;
        }
    }
}

}  // namespace kadbench
