// Writing a tree as text: nested, which reads back as the same tree, or flat, which is for people.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "platform/file.h"

#include "shared/configfile/config_file.h"
#include "shared/configfile/lexical.h"
#include "shared/gen_format.h"
#include "shared/genout.h"
#include "shared/indgen/escapes.h"
#include "shared/indgen/file_open.h"
#include "shared/indgen/strings.h"
#include "shared/indgensys/staged_file.h"
#include "shared/libvp.h"

namespace {

constexpr char kIndentation[] = "    ";

int open_for_writing(const char* path) {
    return V_open(path, kOpenWrite | kOpenCreate | kOpenTruncate, kDefaultFileMode);
}

// The text is staged and takes the file's place only once it is complete, so that a write that
// fails keeps the old file. False, as the open would be, for what cannot be written; none where
// the text cannot be staged.
template <typename Write>
std::optional<bool> replace_whole(const char* path, Write write) {
    const HookText target = V_resolve(path, ResolveKind::Write);
    if (!target) return std::nullopt;
    if (refuse_planted_entry(target.get())) return false;
    const std::optional<platform::FileStatus> old = platform::file_status(target.get());
    if ((old && (old->mode & kModeTypeMask) == kModeDirectory) ||
        (old && V_access(target.get(), kAccessWrite) != 0)) {
        return false;
    }
    StagedFile staged(target.get());
    if (!staged.file()) return std::nullopt;
    OwnedStream stream(platform::open_stream(staged.file().get(), "wt"));
    if (!stream) return std::nullopt;
    staged.file().release();
    const bool complete = write(stream.get());
    if (close_written_stream(std::move(stream)) && complete &&
        staged.place(target.get(), NewFileMode::Public, open_for_writing, path)) {
        return true;
    }
    gen_error("failed when writing %s", path);
    return false;
}

std::string nested_form(const UTString& text) {
    return quote_string(text.c_str()).get();
}

std::string nested_form(int32_t value) {
    return std::to_string(value);
}

std::string nested_form(int64_t value) {
    return format_text("0x%llx", value);
}

// Empty for an empty list, which the syntax has no form for.
template <typename T>
std::string nested_form(const UTList<T>& list) {
    std::string text;
    for (const T& element : list) {
        text.append(text.empty() ? "{ " : ", ").append(nested_form(element));
    }
    return text.empty() ? text : text + " }";
}

std::string nested_value(const config_attribute& record) {
    return std::visit([](const auto& value) { return nested_form(value); }, record.value());
}

bool is_number(const config_attribute& record) {
    return record.type() == AttributeType::Int32 || record.type() == AttributeType::Int64;
}

std::string flat_value(const config_attribute& record) {
    if (record.type() == AttributeType::Str) {
        return gen_str_dquote(gen_or_empty(config_node::attribute_str(&record))).get();
    }
    return is_number(record) ? nested_value(record) : "...";
}

void write_children(const config_node& node, FILE* stream, const std::string& prefix, bool flat,
                    const config_file_hooks* hooks) {
    for (auto* child = node.first_child(false); child; child = child->next_sibling(false)) {
        config_node::write_to(child, stream, prefix.c_str(), flat, hooks);
    }
}

void write_nested(const config_node& node, FILE* stream, const char* prefix,
                  const config_file_hooks* hooks) {
    const std::string inside = prefix ? std::string(prefix) + kIndentation : "";
    if (prefix) gen_fprintf(stream, "%s%s {\n", prefix, config_file::quote_name(node.name()).get());
    for (const config_attribute& record : node.attributes()) {
        const std::string value = nested_value(record);
        if (value.empty()) continue;
        // With "=", a further number of the same name would come back in place of the first.
        const config_attribute* first = node.find_attribute(record.name());
        const bool further = is_number(record) && first && first != &record;
        gen_fprintf(stream, "%s%s %s %s\n", inside.c_str(),
                    config_file::quote_name(record.name()).get(), further ? "+=" : "=",
                    value.c_str());
    }
    write_children(node, stream, inside, false, hooks);
    if (prefix) gen_fprintf(stream, "%s}\n", prefix);
}

void write_flat(const config_node& node, FILE* stream, const char* prefix,
                const config_file_hooks* hooks) {
    const auto below = [](const std::string& path, const char* name) {
        return path.empty() ? name : path + "." + name;
    };
    const std::string path = below(gen_or_empty(prefix), node.name());
    for (const config_attribute& record : node.attributes()) {
        gen_fprintf(stream, "%s=%s\n", below(path, record.name()).c_str(),
                    flat_value(record).c_str());
    }
    write_children(node, stream, path, true, hooks);
}

}  // namespace

void config_node::write_to(const config_node* node, FILE* stream, const char* prefix, bool flat,
                           const config_file_hooks* hooks) {
    if (!node) return;
    hooks_or_defaults(hooks).on_write(stream, prefix, flat);
    (flat ? write_flat : write_nested)(*node, stream, prefix, hooks);
}

HookText config_file::quote_name(const char* name) {
    if (!name) return nullptr;
    if (std::all_of(name, name + std::strlen(name), is_identifier_char)) return hook_text(name);
    // These would start a macro reference or end the line or the file.
    return std::strpbrk(name, "$\r\n\x1a") ? quote_string(name) : gen_str_dquote(name);
}

bool config_file::write_stream(FILE* stream) const {
    write_to(this, stream, nullptr, flat_, &hooks_);
    return !std::ferror(stream);
}

bool config_file::write_file(const char* path) const {
    if (hooks_.opens_by_default()) {
        if (const auto replaced =
                replace_whole(path, [this](FILE* stream) { return write_stream(stream); })) {
            return *replaced;
        }
    }
    FILE* stream = hooks_.open(path, "wt");
    if (!stream) return false;
    const bool written = write_stream(stream);
    if (V_fclose(stream) == 0 && written) return true;
    gen_error("failed when writing %s", path);
    return false;
}
