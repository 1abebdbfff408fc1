// NMacFS: volumes (filled in below).
#include "NMacFS.h"
