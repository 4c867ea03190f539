// cpp.hpp - KaD's C++ layer in one include: handles, typed access, lambda
// listeners, ranges, compiled classes in a few lines, tree pictures.
//
// The layer is thin and inline where it matters: it calls the same
// operations as code written against the classes themselves.
#pragma once

#include "kad/cpp/Connection.hpp"
#include "kad/cpp/Events.hpp"
#include "kad/cpp/NativeClass.hpp"
#include "kad/cpp/Object.hpp"
#include "kad/cpp/Ranges.hpp"
#include "kad/cpp/Ref.hpp"
#include "kad/cpp/TreeDump.hpp"
#include "kad/cpp/ValueRead.hpp"
#include "kad/cpp/ValueType.hpp"
