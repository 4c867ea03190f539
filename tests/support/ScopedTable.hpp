// ScopedTable.hpp - lets a test install entries in an upcall table for its scope.
#pragma once

namespace kad::test {

/// Copies the table `table()` returns and puts the copy back on destruction,
/// so whatever a test installs through operator-> is gone when it ends.
template <typename Table, Table& (*table)()>
class ScopedTable {
public:
    ScopedTable() : saved_(table()) {}
    ~ScopedTable() { table() = saved_; }
    ScopedTable(const ScopedTable&) = delete;
    ScopedTable& operator=(const ScopedTable&) = delete;
    Table* operator->() { return &table(); }

private:
    Table saved_;
};

}  // namespace kad::test
