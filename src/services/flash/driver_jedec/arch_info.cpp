#include "services/flash/driver_jedec/arch_info.h"

#include <algorithm>

#include "services/flash/driver_jedec/host_calls.h"

arch_info arch_info_from_words(std::span<const uint32_t> words) {
    ArchInfoWords whole{};
    std::copy_n(words.begin(), std::min(words.size(), whole.size()), whole.begin());
    auto chip = std::bit_cast<arch_info>(whole);
    if (words.size() < whole.size()) chip.command_set = CommandSet::Unknown;
    return chip;
}

arch_info load_arch_info(uint64_t bi) {
    ArchInfoWords words{};
    const size_t count = fd_get_arch_info(bi, words);
    return arch_info_from_words({words.data(), count});
}

void store_arch_info(uint64_t bi, const arch_info& chip) {
    fd_set_arch_info(bi, std::bit_cast<ArchInfoWords>(chip));
}
