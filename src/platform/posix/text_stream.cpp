#include "platform/posix/text_stream.h"

#include <sys/types.h>

#include <cerrno>
#include <limits>
#include <memory>

#include "platform/file.h"

namespace platform {
namespace {

struct TextReader {
    FILE* file = nullptr;
    off64_t position = 0;

    int next() {
        int c = std::getc(file);
        if (c == '\r') {
            const int following = std::getc(file);
            if (following == '\n') {
                c = following;
            } else {
                std::ungetc(following, file);
            }
        }
        if (c != EOF) ++position;
        return c;
    }

    void skipTo(off64_t target) {
        while (position < target && next() != EOF) {
        }
    }
};

ssize_t read_text(void* cookie, char* buffer, size_t size) {
    auto& reader = *static_cast<TextReader*>(cookie);
    size_t count = 0;
    for (int c = 0; count < size && (c = reader.next()) != EOF;) {
        buffer[count++] = static_cast<char>(c);
    }
    return count == 0 && std::ferror(reader.file) ? -1 : static_cast<ssize_t>(count);
}

// Where a position lies in the file depends on all that precedes it, so seeking is reading.
int seek_text(void* cookie, off64_t* offset, int whence) {
    auto& reader = *static_cast<TextReader*>(cookie);
    if (whence == SEEK_END) reader.skipTo(std::numeric_limits<off64_t>::max());
    const off64_t target = *offset + (whence == SEEK_SET ? 0 : reader.position);
    if (target < 0) {
        errno = EINVAL;
        return -1;
    }
    if (target < reader.position) {
        if (std::fseek(reader.file, 0, SEEK_SET) != 0) return -1;
        reader.position = 0;
    }
    reader.skipTo(target);
    *offset = reader.position;
    return 0;
}

int close_text(void* cookie) {
    const std::unique_ptr<TextReader> reader(static_cast<TextReader*>(cookie));
    return std::fclose(reader->file);
}

}  // namespace

FILE* read_as_text(FILE* stream) {
    // Nobody can reach the descriptor through the new stream to ask for this later.
    set_inheritable(stream_handle(stream), false);
    auto* reader = new TextReader{.file = stream};
    FILE* text = fopencookie(reader, "r", {read_text, nullptr, seek_text, close_text});
    if (!text) close_text(reader);
    return text;
}

}  // namespace platform
