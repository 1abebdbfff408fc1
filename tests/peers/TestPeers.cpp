/*
 * Returns the path that the build sets in TARVO_SOURCE_DIR.
 */
#include "TestPeers.h"

#include <cstdlib>
#include <string>

namespace tarvo::test {

std::string SourceDir()
{
    return TARVO_SOURCE_DIR;
}

} // namespace tarvo::test
