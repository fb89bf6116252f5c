// Marks for the few statements where a compiler warns of a fault that is not
// there. Each says which compiler and which fault.
#pragma once

// GCC 12 at -O2 and above warns (-Wrestrict) of overlapping copies inside
// std::string's replace when a short literal is assigned to a string or put
// in front of a new one (operator+(const char*, std::string&&)), where the
// copy is between two separate buffers: a known fault of GCC 12's warning,
// not of the code. Put around the statement where it arises.
#if defined(__GNUC__) && !defined(__clang__)
#define VELKOR_GCC12_RESTRICT_FALSE_POSITIVE_BEGIN \
  _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wrestrict\"")
#define VELKOR_GCC12_RESTRICT_FALSE_POSITIVE_END _Pragma("GCC diagnostic pop")
#else
#define VELKOR_GCC12_RESTRICT_FALSE_POSITIVE_BEGIN
#define VELKOR_GCC12_RESTRICT_FALSE_POSITIVE_END
#endif
