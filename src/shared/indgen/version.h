// The library's version, taken from the text that the build supplies, and the site's sequence
// number.
#pragma once

#include <cstdint>
#include <string>

// False when the first call has to fall back on the default version.
bool gen_parse_version();

// These give the major number.
int32_t gen_version_numbers(int32_t* minor, int32_t* patch);
int32_t gen_version_major();

// Valid until the next call.
const char* gen_version_string(bool short_form);

// Read from the site defaults directory, once.
int32_t gen_sequence_number();
int32_t gen_version_sequence(const char* name);

struct Version {
    int32_t major = 0;
    int32_t minor = 0;
    int32_t patch = 0;
    bool well_formed = false;
};

// The rules behind the calls above, for any version text or for none.
Version parse_version_text(const char* text);
std::string format_version_text(const char* text, bool short_form);
