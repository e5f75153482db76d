// What tests of the files that the library trusts need to know of the machine's other accounts.
#pragma once

namespace test {

// Whether the accounts of this system share one temporary directory, as on POSIX.
bool temporary_directory_is_shared();

}  // namespace test
