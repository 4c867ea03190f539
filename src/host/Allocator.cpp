// Allocator.cpp - the default malloc-based host allocator with failure injection.
#include "kad/host/Allocator.hpp"

#include <cstdlib>
#include <cstring>

namespace kad {

Allocator::~Allocator() = default;

char* Allocator::duplicateString(const char* s) noexcept {
    if (!s) return nullptr;
    std::size_t n = std::strlen(s) + 1;
    char* copy = static_cast<char*>(allocate(n));
    if (copy) std::memcpy(copy, s, n);
    return copy;
}

bool DefaultAllocator::shouldFail() noexcept {
    ++count_;
    switch (mode_) {
        case Mode::Off:
            return false;
        case Mode::Nth:
            if (--countdown_ == 0) {
                mode_ = Mode::Off;
                ++failures_;
                return true;
            }
            return false;
        case Mode::AllAfter:
            if (countdown_ > 0) {
                --countdown_;
                return false;
            }
            ++failures_;
            return true;
    }
    return false;
}

void* DefaultAllocator::allocate(std::size_t size) noexcept {
    if (shouldFail()) return nullptr;
    return std::malloc(size ? size : 1);
}

void* DefaultAllocator::allocateZeroed(std::size_t size) noexcept {
    if (shouldFail()) return nullptr;
    return std::calloc(1, size ? size : 1);
}

void* DefaultAllocator::reallocate(void* p, std::size_t size) noexcept {
    if (size == 0) {
        std::free(p);
        return nullptr;
    }
    if (shouldFail()) return nullptr;
    return std::realloc(p, size);
}

void DefaultAllocator::release(void* p) noexcept { std::free(p); }

void DefaultAllocator::failNth(long n) {
    mode_ = n > 0 ? Mode::Nth : Mode::Off;
    countdown_ = n;
}

void DefaultAllocator::failAllAfter(long n) {
    mode_ = Mode::AllAfter;
    countdown_ = n < 0 ? 0 : n;
}

void DefaultAllocator::stopFailing() {
    mode_ = Mode::Off;
    countdown_ = 0;
}

namespace {
DefaultAllocator gDefaultAllocator;
Allocator* gAllocator = &gDefaultAllocator;
}  // namespace

DefaultAllocator& defaultAllocator() { return gDefaultAllocator; }
Allocator& allocator() { return *gAllocator; }
void setAllocator(Allocator* a) { gAllocator = a ? a : &gDefaultAllocator; }

AllocationFailureScope::AllocationFailureScope(Kind kind, long n) {
    if (kind == Kind::Nth)
        gDefaultAllocator.failNth(n);
    else
        gDefaultAllocator.failAllAfter(n);
}

AllocationFailureScope::~AllocationFailureScope() { gDefaultAllocator.stopFailing(); }

}  // namespace kad
