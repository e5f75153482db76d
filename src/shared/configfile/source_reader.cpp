// The reader's stack of files, its lines, and its messages.
#include "shared/configfile/source_reader.h"

#include <optional>
#include <utility>

#include "platform/file.h"
#include "shared/configfile/lexical.h"
#include "shared/gen_exit.h"
#include "shared/gen_format.h"
#include "shared/genout.h"
#include "shared/indgen/paths.h"
#include "shared/indgen/strings.h"
#include "shared/indgensys/dir_walker.h"
#include "shared/libvp.h"

namespace {

constexpr char kDirectiveCharacter = '%';
constexpr char kWorkingDirectory[] = ".";

// Opening or reading a pipe or a device might never end.
bool is_special_file(const char* path) {
    gen_stat_record status;
    return V_stat(path, &status) == 0 && !status.isRegular();
}

// Windows reveals a device such as "CON" only once it is open.
bool is_special_file(FILE* stream) {
    const int descriptor = platform::stream_descriptor(stream);
    gen_stat_record status;
    return descriptor >= 0 && gen_fstat(descriptor, &status) == 0 && !status.isRegular();
}

// Their paths, sorted; nothing when the directory cannot be listed.
std::optional<UTStringList> files_with_extension(const char* directory, const char* extension) {
    DirWalker walker;
    if (!gen_dir_open(&walker, directory)) return std::nullopt;
    gen_dir_set_dir_filter(&walker, /*skip_all_dirs=*/true, true, true);
    gen_dir_set_file_filter(&walker, /*skip_all_files=*/false, extension);
    UTStringList paths;
    while (gen_dir_next(&walker)) paths.pushBack(walker.path.get());
    // A listing that broke off is dropped whole, so that a partial one does not pass for complete.
    if (walker.failed()) return std::nullopt;
    // Gives a fixed include order, whatever order the directory is listed in.
    paths.sort(false, false, UTStringList::compareTexts);
    return paths;
}

}  // namespace

void source_reader::StreamCloser::operator()(FILE* stream) const {
    V_fclose(stream);
}

source_reader::source_reader(bool fatal, bool word_tokens, const macro_table* parent_macros,
                             const config_file_hooks* hooks)
    : fatal_(fatal),
      word_tokens_(word_tokens),
      hooks_(hooks_or_defaults(hooks)),
      preprocessor_(simple_preprocessor::create(kDirectiveCharacter, parent_macros, hooks)) {}

// Names the innermost open file, passing over include lists, which have no stream. The result
// points into position_text_ and lasts until the next call.
const char* source_reader::position_text() {
    if (files_opened_.empty()) return "";
    position_text_ = format_text("\"%s\", At end of source", files_opened_.front().c_str());
    for (auto file = files_.rbegin(); file != files_.rend(); ++file) {
        if (!file->stream) continue;
        position_text_ = format_text("\"%s\", line %d", file->name.c_str(), file->current_line);
        break;
    }
    return position_text_.c_str();
}

void source_reader::report(const char* kind, const std::string& message) {
    error_seen_ = true;
    (fatal_ ? gen_raw_message : gen_error)("%s: %s: %s", position_text(), kind, message.c_str());
    if (fatal_) gen_process_hooks.exit(kExitFatal);
}

void source_reader::error(const char* format, ...) {
    GEN_VARARGS(arguments, format);
    report("error", vformat_text(format, arguments));
}

// Unlike report, this neither sets error_seen_ nor exits, even when fatal_ is set.
void source_reader::warning(const char* format, ...) {
    GEN_VARARGS(arguments, format);
    const std::string message = vformat_text(format, arguments);
    (fatal_ ? gen_raw_message : gen_warning)("%s: warning: %s", position_text(), message.c_str());
}

template <typename... Arguments>
void source_reader::abortInput(const char* format, Arguments... arguments) {
    error(format, arguments...);
    aborted_ = true;
}

bool source_reader::withinLimits() {
    const char* violation = preprocessor_->limits().violation();
    // The exchange lets a violation be reported once, and not at all when the input was already
    // aborted.
    if (violation && !std::exchange(aborted_, true)) report("parse error", violation);
    return !violation;
}

bool source_reader::open(const char* path) {
    return path && files_opened_.empty() && open_file(path, true);
}

bool source_reader::open_file(const char* path, bool quiet) {
    InputLimits& limits = preprocessor_->limits();
    limits.allowIncludeDepth(files_.size());
    limits.spend(InputLimits::kIncludeCost);
    if (!withinLimits()) return false;

    source_file file{.name = path, .directory = gen_dirname(path).get()};
    const bool included = !files_.empty();
    // Only included files have to be regular: they are checked by path before the opening and by
    // stream after it. The top-level file may be a pipe.
    if (!included || !is_special_file(path)) file.stream.reset(hooks_.open(path, "rb"));
    if (included && file.stream && is_special_file(file.stream.get())) file.stream.reset();
    if (!file.stream) {
        if (!quiet) abortInput("could not open \"%s\" ", path);
        return false;
    }
    // insert yields false for a name that is already there; next_line then charges for the text
    // instead of crediting it.
    file.read_before = !distinct_files_.insert(file.name).second;
    files_opened_.pushBack(file.name);
    files_.push_back(std::move(file));
    defineDirectoryMacro();
    return true;
}

void source_reader::defineDirectoryMacro() {
    // Never empty, or "${__DIR__}/name" would lead to the root.
    const UTString& directory = files_.back().directory;
    preprocessor_->define(kDirectoryMacro,
                          directory.empty() ? kWorkingDirectory : directory.c_str());
}

void source_reader::push_file_list(const UTStringList& paths) {
    files_.push_back({.include_list = paths});
    pop_finished_files();
}

// Also starts a list that was just pushed, as an entry without a stream is not popped at first.
// With b and c to include, the stack goes from main, [b c] to main, [c], b; when b ends, to main,
// [], c; when c ends, the empty list goes too and main resumes with its own directory macro.
void source_reader::pop_finished_files() {
    if (files_.back().stream) files_.pop_back();
    if (!files_.empty() && !files_.back().stream) {
        if (UTStringList& waiting = files_.back().include_list; !waiting.empty()) {
            // A copy, because popFront removes the element that front refers to.
            const UTString path = waiting.front();
            waiting.popFront();
            // A failure here sets aborted_, which keeps next_line from reading the list entry,
            // whose stream is null.
            open_file(path.c_str(), false);
            return;
        }
        files_.pop_back();
    }
    if (!files_.empty()) defineDirectoryMacro();
}

uint32_t source_reader::read_line(FILE* stream) {
    line_.clear();
    uint32_t lines = 0;
    for (int c = 0; (c = std::getc(stream)) != EOF;) {
        if (c != '\r' && c != '\n') {
            line_.append(static_cast<char>(c));
            continue;
        }
        // A lone '\r' ends a line as "\r\n" does, so the character after it goes back; for EOF,
        // ungetc does nothing.
        if (c == '\r' && (c = std::getc(stream)) != '\n') std::ungetc(c, stream);
        ++lines;
        if (line_.lastChar() != '\\') break;
        line_.chop();
    }
    return lines == 0 && !line_.empty() ? 1 : lines;
}

bool source_reader::next_line() {
    while (withinLimits() && !aborted_ && !files_.empty()) {
        source_file& file = files_.back();
        file.current_line = file.next_line;
        const uint32_t lines = read_line(file.stream.get());
        // getc returns EOF for a failed read too, so without this test first the failure would
        // pass for the end of the file.
        if (std::ferror(file.stream.get())) {
            abortInput("could not read \"%s\" ", file.name.c_str());
            break;
        }
        if (lines == 0) {
            pop_finished_files();
            continue;
        }
        // Updated before an include can run, since that may reallocate files_ and leave file
        // dangling.
        file.next_line += lines;
        // Text read for the first time earns budget and repeated text uses it up, so including the
        // same files over and over comes to an end. Adding lines makes blank ones count as well.
        if (const size_t bytes = line_.view().size() + lines; file.read_before) {
            preprocessor_->limits().spend(bytes);
        } else {
            preprocessor_->limits().earn(bytes);
        }

        const char* text = skip_blanks(line_.c_str());
        if (*text == kDirectiveCharacter) {
            preprocessor_->process_directive(text);
            // doInclude records a name even in a branch that is not taken, so skipping has to be
            // tested here.
            if (preprocessor_->last_was_include() && !preprocessor_->is_skipping()) include();
        } else if (!preprocessor_->is_skipping()) {
            tokens_.clear();
            ++lines_begun_;
            push_text(nullptr, text);
            return true;
        }
    }
    return false;
}

void source_reader::include() {
    // After a violation macros look undefined, so the recorded name may have been expanded
    // wrongly.
    if (!withinLimits()) return;
    const HookText resolved =
        gen_path_resolve(files_.back().directory.c_str(), preprocessor_->include_name());
    const char* path = gen_or_empty(resolved.get());
    if (preprocessor_->last_was_include_many()) {
        includeMany(path);
    } else if (mayInclude(path)) {
        open_file(path, false);
    }
}

bool source_reader::mayInclude(const char* path) const {
    // A refusal by the hook is not an error: the file is passed over without a message and reading
    // goes on.
    return hooks_.may_open(files_.back().name.c_str(), path, depth());
}

void source_reader::includeMany(const char* pattern) {
    constexpr std::string_view kAnyName = "*.";
    const std::string_view last_component = gen_basename(pattern);
    if (!last_component.starts_with(kAnyName)) {
        abortInput("Unsupported format for include_tavik");
        return;
    }

    const HookText directory_part = gen_dirname(pattern);
    const char* directory = directory_part ? directory_part.get() : kWorkingDirectory;
    const std::optional<UTStringList> paths =
        files_with_extension(directory, last_component.data() + kAnyName.size());
    preprocessor_->limits().spend(InputLimits::kIncludeCost);
    if (!paths) {
        abortInput("could not open directory \"%s\" ", directory);
        return;
    }
    // Filtered before the list is pushed, because mayInclude takes the including file from
    // files_.back().
    UTStringList allowed;
    for (const UTString& path : *paths) {
        if (mayInclude(path.c_str())) allowed.pushBack(path);
    }
    if (!allowed.empty()) push_file_list(allowed);
}
