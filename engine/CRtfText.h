#pragma once
// CRtfText: the plain text of an RTF document, for the release notes. A
// small bounded reader: groups, control words and symbols, \par and \line,
// \tab, \'hh (Windows-1252), \uN with its \ucN fallback; destinations such as
// the font and colour tables, pictures and "\*" groups are skipped. Input
// past kMaxInput is not read; groups nest at most kMaxDepth deep.
#include <string>
#include <string_view>

namespace CRtfText {

constexpr size_t kMaxInput = 1 << 20;
constexpr int kMaxDepth = 100;

// True when the data starts as an RTF document ("{\rtf").
bool IsRtf(std::string_view data);
// The text in UTF-8; "" when the data is not RTF.
std::string ToText(std::string_view data);

} // namespace CRtfText
