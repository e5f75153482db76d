#include "support/other_user.h"

namespace test {

bool temporary_directory_is_shared() {
    return true;
}

}  // namespace test
