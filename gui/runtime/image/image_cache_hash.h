// uthash for the image cache, with its allocations in the boot-services
// pool and allocation failures reported instead of ending the program:
// after a HASH_ADD, gImageHashOutOfMemory tells whether the entry went in.
#pragma once

#include "engine/core/pool_memory.h"

extern BOOLEAN gImageHashOutOfMemory;

#define HASH_NONFATAL_OOM 1
#define uthash_malloc(Size) PoolAlloc(Size)
#define uthash_free(Pointer, Size) PoolFree(Pointer)
#define uthash_nonfatal_oom(Element) (gImageHashOutOfMemory = TRUE)

#include <uthash.h>
