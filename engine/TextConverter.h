#pragma once
// The text converters of server text: the converter class and the
// conversions between server text and Unicode.
#include "TextConversion.h"
#include "foundation/TextEncoding.h"
