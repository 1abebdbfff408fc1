#pragma once
// The listing state that a client keeps from one listing line to the next:
// the parser with its style, per-line status, pending VMS name and parent
// date, and the link-resolution trace state. A member of its client, so
// that every client starts with a fresh state and none sees another's.
#include "ListingParser.h"

struct SListingState {
    ListingParser parser;
    bool firstLink = false;       // the next link resolved is the listing's first
    bool tracedResolving = false; // "Resolving aliases... " was traced
};
