// What the user's desktop knows about opening documents.
#pragma once

#include <optional>
#include <string>

namespace platform {

// The text that is the default value of a registry key below HKEY_CLASSES_ROOT.
std::optional<std::string> document_class_value(const char* key);

// Opens a document, folder or URL with the program that the user has for it.
bool open_document(const char* path);

}  // namespace platform
