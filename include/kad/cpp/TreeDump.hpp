// TreeDump.hpp - a subtree or a class hierarchy as indented text or as a Graphviz DOT graph.
//
// Each node is shown by its class name and the chosen properties as text
// ("Label=left axis"); a property the node lacks, or whose value cannot be
// read as text, is left out. The walks run no listener of their own, but the
// reads send get events to whoever listens.
#pragma once

#include <string>
#include <vector>

#include "kad/Export.hpp"

namespace kad {

class KaApplication;
class KaClass;
class KaDatabaseClient;
class KaInterface;

/// One line per node, two spaces of indentation per level:
///   Axis Label=figure
///     Axis Label=left axis
KAD_API std::string dumpTree(KaInterface* root, const std::vector<std::string>& properties = {},
                             KaDatabaseClient* client = nullptr);

/// The subtree as a DOT digraph: one box per node, an edge from each parent to its children.
KAD_API std::string dotTree(KaInterface* root, const std::vector<std::string>& properties = {},
                            KaDatabaseClient* client = nullptr);

/// The classes as a DOT digraph with an edge from each superclass to its
/// subclasses; superclasses outside the list are drawn too.
KAD_API std::string dotClassHierarchy(const std::vector<KaClass*>& classes);
/// The same for the local classes of a package.
KAD_API std::string dotClassHierarchy(KaApplication* package);

}  // namespace kad
