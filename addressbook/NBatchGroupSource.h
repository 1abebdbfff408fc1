#pragma once
// The batch group of the address book that a batch pane lists: its servers
// in order, with their records and protocol icons, and the saving of an
// edited remote folder (UpdateServer).
#include "AddrBookModel.h"
#include "browser/NBatchGroup.h"

class NNewAddrBook;

namespace NBatchGroupSource {
// The group's entries; an empty group for an id that is not a group.
NBatchGroup GroupOf(NNewAddrBook& book, ABObjectID group);
} // namespace NBatchGroupSource
