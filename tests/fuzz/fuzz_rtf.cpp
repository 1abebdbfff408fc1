// Fuzz target: release notes from the update folder, read by the RTF reader;
// the result must be valid UTF-8 no longer than a bounded multiple of the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "CRtfText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string input(reinterpret_cast<const char*>(data), size);
    for (const std::string& text : {input, "{\\rtf1 " + input}) {
        const std::string out = CRtfText::ToText(text);
        if (out.size() > 4 * text.size() + 4) std::abort();
        for (size_t i = 0; i < out.size();) {
            const auto c = static_cast<unsigned char>(out[i]);
            const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
            if (n == 0 || i + n > out.size()) std::abort();
            for (size_t k = 1; k < n; ++k)
                if ((static_cast<unsigned char>(out[i + k]) >> 6) != 2) std::abort();
            i += n;
        }
    }
    return 0;
}
