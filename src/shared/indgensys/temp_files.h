// The temporary directory, and names that are not in use. A name is only tested, so two processes
// can race for it; gen_mkstemp and gen_mktmpdir are safe from that.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>

#include "shared/gen_alloc.h"
#include "shared/indgen/file_open.h"

// TMP, TEMP, the fallback or the system's last resort: the first that can be read. Without a
// fallback, the previous answer. Valid until a call gives another.
const char* gen_tmpdir(const char* fallback_dir);

// The calls below fill `buf` with a free name that has the extension, and give it. For an empty
// `buf` they allocate one, which is for a MallocText to own. Null when no name is free or a buffer
// is too small.
using NameBuffer = std::span<char>;

struct MallocFree {
    void operator()(char* text) const { std::free(text); }
};
using MallocText = std::unique_ptr<char, MallocFree>;

// The optional further buffers get free names too, with the same stem where that is possible.
char* gen_tempname(const char* dir, NameBuffer buf, const char* ext, NameBuffer buf2,
                   const char* ext2, NameBuffer buf3, const char* ext3);
char* gen_tmp_tempname(const char* fallback_dir, NameBuffer buf, const char* ext, NameBuffer buf2,
                       const char* ext2, NameBuffer buf3, const char* ext3);
char* gen_tmpnam(const char* fallback_dir, NameBuffer buf, const char* ext);
// The same stem is also free in the companion directory, with the companion extension.
char* gen_tmpnam_pair(const char* fallback_dir, NameBuffer buf, const char* ext,
                      const char* companion_dir, const char* companion_ext);
// In the path's directory, or for a null path in the temporary one. Always allocated.
char* gen_tempname_beside(const char* path, const char* ext);

HookText gen_tmpdirname(const char* fallback_dir);
// Makes the directory under the first of those names that is free when it comes to be made: one
// that turns out to be taken, by a link as well, is passed over for the next.
HookText gen_mktmpdir(const char* fallback_dir, uint32_t mode);

// A file that this call alone has created, readable and writable by its owner only, under a name
// in the form gen_tempname gives. A name that is taken, by a link as well, is passed over for the
// next. No descriptor when the file cannot be made, and no name either when no name was free.
struct CreatedFile {
    HookText name;
    OwnedDescriptor file;
};
CreatedFile gen_create_tempfile(const char* dir, const char* ext);

// Create a new file whose name is the pattern with its final "XXXXXX" filled in.
int gen_mkstemp(char* pattern);
FILE* gen_mkstemp_stream(char* pattern, const char* mode);
