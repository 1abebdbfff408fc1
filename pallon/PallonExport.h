// Symbols the framework shows its host; everything else stays hidden.
#pragma once

#if defined(PALLON_BUILDING)
#define PALLON_EXPORT __attribute__((visibility("default")))
#else
#define PALLON_EXPORT
#endif
