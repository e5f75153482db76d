// Reads attribute files from text, and shows trees in a short form that owes nothing to the writer.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "shared/configfile/config_file.h"
#include "support/captured_messages.h"
#include "support/temp_dir.h"

namespace test {

inline std::string shown(const UTString& text) {
    return "'" + std::string(text.view()) + "'";
}

inline std::string shown(int32_t value) {
    return std::to_string(value);
}

inline std::string shown(int64_t value) {
    return std::to_string(value) + "L";
}

template <typename T>
std::string shown(const UTList<T>& list) {
    std::string text;
    for (const T& element : list) text += (text.empty() ? "" : ",") + shown(element);
    return "[" + text + "]";
}

// What is in `node`, as in: n=1 wide=5L text='t' list=[1,2] child{x=1}
inline std::string shown(const config_node& node) {
    std::string text;
    for (const config_attribute& record : node.attributes()) {
        text += " " + std::string(record.name()) + "=" +
                std::visit([](const auto& value) { return shown(value); }, record.value());
    }
    for (auto* child = node.first_child(false); child; child = child->next_sibling(false)) {
        text += " " + std::string(child->name()) + "{" + shown(*child) + "}";
    }
    return text.erase(0, 1);
}

inline std::string replaced(std::string text, const std::string& from, const std::string& to) {
    std::string result;
    size_t done = 0;
    for (size_t at; (at = text.find(from, done)) != text.npos; done = at + from.size()) {
        result.append(text, done, at - done).append(to);
    }
    return result.append(text, done);
}

// A config_file with a folder of its own to read from.
class AttributeFiles {
public:
    explicit AttributeFiles(config_file_hooks* hooks = nullptr) : file("test", hooks) {}

    bool read(const std::string& text, const std::string& name = "f") {
        return file.read_file(folder.write(name, text).c_str());
    }

    // The messages since the last call, one to a line, with paths relative to the folder.
    std::string messages() {
        std::string all;
        for (const std::string& message : captured_.take()) all += "\n" + message;
        std::string windows_path = folder.path();
        std::replace(windows_path.begin(), windows_path.end(), '/', '\\');
        return replaced(replaced(all.erase(0, 1), folder / "", ""), windows_path + "\\", "");
    }

    TempDir folder;
    config_file file;

private:
    CapturedMessages captured_;
};

struct FileCase {
    std::string text;
    std::string tree;
    std::string messages = "";
};

// Reads each text with LF and with CR LF line ends. read_file has to answer `succeeds`.
inline void expect_files(bool succeeds, const std::vector<FileCase>& cases,
                         const std::function<void(AttributeFiles&)>& prepare = nullptr) {
    for (const FileCase& expected : cases) {
        for (const char* line_end : {"\n", "\r\n"}) {
            SCOPED_TRACE(expected.text.substr(0, 200));
            AttributeFiles files;
            if (prepare) prepare(files);
            EXPECT_EQ(files.read(replaced(expected.text, "\n", line_end)), succeeds);
            EXPECT_EQ(files.file.has_errors(), !succeeds);
            EXPECT_EQ(shown(files.file), expected.tree);
            EXPECT_EQ(files.messages(), expected.messages);
        }
    }
}

}  // namespace test
