#pragma once
#include <string>

namespace tarvo::test {

// The root of the source tree, for scripts and fixtures.
std::string SourceDir();

} // namespace tarvo::test
