// Number texts from files, frames and dialogs: every reader stays inside the text it is given, and the
// machine-number reader never reports more characters than the text holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/numtext.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The input buffer has exactly `size` bytes and no NUL behind it.
    const std::string_view view(reinterpret_cast<const char*>(data), size);
    mx::Extended value = 0;
    if (mx::ReadMachineNumber(view, value) > size)
        std::abort();
    const std::string text(view);
    (void)mx::ReadTypedNumber(text, value);
    (void)mx::StrToValue(text);
    return 0;
}
