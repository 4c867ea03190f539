// TreeDump.cpp - text and DOT pictures of trees and class hierarchies.
#include "kad/cpp/TreeDump.hpp"

#include <cstdio>
#include <set>
#include <unordered_map>

#include "kad/classmodel/KaApplication.hpp"
#include "kad/classmodel/KaClass.hpp"
#include "kad/cpp/Object.hpp"
#include "kad/foundation/Exception.hpp"

namespace kad {

namespace {

// Renders node trees as indented text or DOT, and superclass chains as DOT. Both tree functions
// walk Object's subtree and build each entry from classNameOf and propertiesOf, differing only in
// separator and framing. The hierarchy functions meet in the overload that takes a vector, which
// gathers nodes and edges in sets before the edges are written.
std::string classNameOf(KaInterface* node) {
    KaClass* cls = node->getDatabaseClass();
    return cls && cls->getName() ? cls->getName() : "(node)";
}

// "Name=value" for each chosen property the node has and can show as text.
std::string propertiesOf(const Object& node, const std::vector<std::string>& properties,
                         const char* separator) {
    std::string out;
    for (const std::string& name : properties) {
        // The try sits inside the loop, so a failing property loses only its own entry. The text
        // is fetched before `out` is touched, which leaves no half-written "Name=" behind.
        try {
            KaInterface* propNode = node.node()->getProperty(name.c_str(), true);
            if (!propNode) continue;
            auto* prop = static_cast<KaPropInfo*>(propNode->getObject());
            std::string text = node.getText(prop);
            out += separator;
            out += prop->getName();
            out += '=';
            out += text;
        } catch (Exception* e) {
            delete e;  // unreadable here: left out of the picture
        }
    }
    return out;
}

std::string dotQuoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        // Quotes and backslashes get a backslash in front, so a"b becomes "a\"b". A line break
        // becomes the two characters \n, which DOT draws as a new line in the label.
        if (c == '"' || c == '\\') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out + '"';
}

}  // namespace

std::string dumpTree(KaInterface* root, const std::vector<std::string>& properties,
                     KaDatabaseClient* client) {
    std::string out;
    for (auto [node, depth] : Object(root, client).subtree()) {
        // Two spaces per level: a node of class Panel at depth 1 with Name=ok gives "  Panel
        // Name=ok".
        out.append(static_cast<std::size_t>(depth) * 2, ' ');
        out += classNameOf(node.node());
        out += propertiesOf(node, properties, " ");
        out += '\n';
    }
    return out;
}

std::string dotTree(KaInterface* root, const std::vector<std::string>& properties,
                    KaDatabaseClient* client) {
    std::string out = "digraph tree {\n  node [shape=box];\n";
    std::unordered_map<KaInterface*, int> ids;
    for (auto [node, depth] : Object(root, client).subtree()) {
        // The size before insertion is the next free number, so nodes become n0, n1, n2 in
        // visiting order.
        const int id = static_cast<int>(ids.size());
        ids[node.node()] = id;
        out += "  n" + std::to_string(id) + " [label=" +
               dotQuoted(classNameOf(node.node()) + propertiesOf(node, properties, "\n")) + "];\n";
        // The root may have a parent outside the drawn tree, so depth 0 gets no edge. Other nodes
        // get one only if their parent already has an id.
        if (depth > 0) {
            auto parent = ids.find(node.node()->getUp());
            if (parent != ids.end())
                out +=
                    "  n" + std::to_string(parent->second) + " -> n" + std::to_string(id) + ";\n";
        }
    }
    return out + "}\n";
}

std::string dotClassHierarchy(const std::vector<KaClass*>& classes) {
    std::string out = "digraph classes {\n  node [shape=box];\n";
    // Sets keep shared ancestors from repeating: if B and C both extend A, A is walked twice but
    // drawn once, with the edges A to B and A to C. Classes are told apart by full name alone.
    std::set<std::pair<std::string, std::string>> edges;
    std::set<std::string> drawn;
    for (KaClass* cls : classes) {
        for (KaClass* c = cls; c; c = c->getSuperClass()) {
            const std::string name = c->getFullName() ? c->getFullName() : "?";
            if (drawn.insert(name).second) out += "  " + dotQuoted(name) + ";\n";
            if (KaClass* super = c->getSuperClass())
                edges.insert({super->getFullName() ? super->getFullName() : "?", name});
        }
    }
    for (const auto& [from, to] : edges)
        out += "  " + dotQuoted(from) + " -> " + dotQuoted(to) + ";\n";
    return out + "}\n";
}

// A null package gives a digraph without classes, and class nodes without an object are skipped.
std::string dotClassHierarchy(KaApplication* package) {
    std::vector<KaClass*> classes;
    // The package hands out its first class node; the other classes are its siblings.
    if (package)
        for (KaInterface* n = package->getLocalClasses(); n; n = n->getRight())
            if (auto* cls = static_cast<KaClass*>(n->getObject())) classes.push_back(cls);
    return dotClassHierarchy(classes);
}

}  // namespace kad
