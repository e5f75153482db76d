#include "support/other_user.h"

namespace test {

// The temporary directory of a Windows account is its own.
bool temporary_directory_is_shared() {
    return false;
}

}  // namespace test
