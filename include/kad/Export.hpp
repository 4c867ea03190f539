// Export.hpp - the KAD_API macro that marks what libkad.so exports.
//
// The library is built with hidden visibility; only classes and functions
// marked KAD_API are part of its binary interface.
#pragma once

#if defined(__GNUC__)
#define KAD_API __attribute__((visibility("default")))
#else
#define KAD_API
#endif
