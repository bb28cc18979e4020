// The program's version ("1.20a"), as the build names it: QLN_VERSION, a text that the top
// CMakeLists.txt defines once for everything built.
#pragma once

#ifndef QLN_VERSION
#error "QLN_VERSION comes from the build (CMakeLists.txt)"
#endif
