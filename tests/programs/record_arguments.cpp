// record_arguments FILE [ARGUMENT...]
//     Writes each argument to FILE as "[argument]", prints "recorded", and exits with their number.
// record_arguments --exec FILE [ARGUMENT...]
//     Hands over to a new start of itself, without the option.
#include <cstdio>
#include <string>

#include "shared/indgensys/process.h"
#include "support/temp_dir.h"

int main(int argc, char** argv) {
    if (std::string(argv[1]) == "--exec") {
        argv[1] = argv[0];
        return gen_execvp_quoted(argv[0], argv + 1);
    }
    std::string record;
    for (int i = 2; i < argc; ++i) record += "[" + std::string(argv[i]) + "]";
    // Whoever finds the file finds it complete.
    const std::string partial = std::string(argv[1]) + ".partial";
    test::write_file(partial, record);
    std::rename(partial.c_str(), argv[1]);
    std::printf("recorded");
    return argc - 2;
}
