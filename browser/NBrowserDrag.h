#pragma once

#include <string>
#include <vector>

class QMimeData;

// The local files a drag or a clipboard copy carries as URLs.
std::vector<std::string> DroppedLocalPaths(const QMimeData* data);
