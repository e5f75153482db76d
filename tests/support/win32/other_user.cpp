#include "support/other_user.h"

namespace test {

// The temporary directory of a Windows account is its own.
bool give_to_other_user(const std::string& /*path*/) {
    return false;
}

bool make_fifo(const std::string& /*path*/) {
    return false;
}

bool temporary_directory_is_shared() {
    return false;
}

}  // namespace test
