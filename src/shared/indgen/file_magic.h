// Telling archives and ELF files by their first bytes. The stream keeps its position.
#pragma once

#include <cstdio>

enum class ArchiveType {
    Unrecognised = 0,  // begins like an archive
    NotAnArchive = 1,
    Common = 2,
    Aiaff = 3,
    Elfa = 4,
    Common64 = 5,
    Damaged = 6,  // by a conversion of its line ends; reported as an error under the name
};

ArchiveType gen_archive_type(FILE* stream, const char* name);
bool gen_is_elf_file(FILE* stream);
