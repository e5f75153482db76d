#include "platform/data_file.h"

#include "platform/file.h"
#include "platform/win32/native_handle.h"

namespace platform {

// Opening a device or a pipe does not wait; reading one may. The name "CON" is the console.
DataFileOpen open_data_file(const char* path, bool /*guarded*/) {
    const int descriptor = open_file(path, kOpenRead, 0);
    if (descriptor < 0) return {};
    if (GetFileType(native_handle(file_handle(descriptor))) != FILE_TYPE_DISK) {
        close_file(descriptor);
        return {DataFileState::NotAFile};
    }
    return {DataFileState::Opened, descriptor};
}

}  // namespace platform
