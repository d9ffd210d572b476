// What the driver has of a C++ runtime: allocation functions over the boot
// services pool (every block zero-filled), the handlers the compiler calls
// for pure virtual calls and static destructors, and the globals the entry
// point sets (driver_globals.h). Driver code includes this, never <new>.
#pragma once

#include "engine/core/driver_globals.h"

// Placement construction for the driver's own containers, without <new>:
//   new (Where, CxxPlacement{}) T(...)
struct CxxPlacement {};
inline VOID* operator new(size_t, VOID* Where, CxxPlacement) noexcept { return Where; }
inline VOID operator delete(VOID*, VOID*, CxxPlacement) noexcept {}

// Runs the destructors of the driver's static objects, last constructed
// first, and forgets them. The unload path calls it once.
VOID CxxRunStaticDestructors();
