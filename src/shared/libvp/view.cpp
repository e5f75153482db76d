/*
 * Builds the view from the environment, holds it for the process and tears it down.
 * gen_viewpathing is the switch: it reads the settings, lets them overrule the requested mode, and
 * turns the view on through activate or off through vp_teardown. V_get_vpath makes a View from the
 * node list, and active_view hands it out only while it is switched on, so a View can exist
 * without being active.
 */
#include "shared/libvp/view.h"

#include <cstring>
#include <string_view>
#include <utility>

#include "platform/directory.h"
#include "platform/thread_state.h"
#include "shared/gen_format.h"
#include "shared/genout.h"
#include "shared/indgen/numbers.h"
#include "shared/indgen/paths.h"
#include "shared/indgen/strings.h"
#include "shared/indgensys/environment.h"
#include "shared/indgensys/full_paths.h"
#include "shared/libvp.h"

namespace {

constexpr size_t kMaxNodes = 128;
constexpr uint32_t kIgnoreAlternateRoot = 1;

constinit View* view = nullptr;
// Stays set after vp_teardown, so the node list is read once per process and a view that was torn
// down is not built again.
constinit bool nodes_read = false;
constinit bool active = false;
constinit bool slow = true;
constinit bool debugging = false;
constinit uint32_t switch_bits = 0;

template <typename... Arguments>
void debug(const char* format, Arguments... arguments) {
    if (debugging) gen_info(format, arguments...);
}

// Entries end at ';' or ':', but not at the ':' of a drive.
std::string take_entry(const char*& text) {
    // "C:/a:D:/b" gives "C:/a" and then "D:/b". A single letter or digit before ":/" is read as a
    // drive, so "x:/b" is one entry and not two.
    const bool drive = gen_isalnum(text[0]) && text[1] == ':' && gen_is_path_separator(text[2]);
    const size_t prefix = drive ? kDriveLength : 0;
    std::string entry(text, prefix + std::strcspn(text + prefix, ":;"));
    text += entry.size();
    if (*text) ++text;
    return entry;
}

void note_alternate_root(View& read, const std::string& written) {
    // The first node holds the full path, which may be spelled differently from the entry. Paths
    // below the written form must then be recognised too.
    if (!gen_is_absolute_path(written.c_str()) || written == read.nodes.front()) return;
    if (switch_bits & kIgnoreAlternateRoot) {
        debug("Ignoring alternate root: %s", written.c_str());
    } else {
        debug("Using alternate root: %s", written.c_str());
        read.alternate_root = written;
    }
}

int mode_allowed_by_environment(int mode) {
    constexpr const char* kOff = "QVX_VP_OFF";
    constexpr const char* kSlow = "QVX_VP_SLOW";
    // This comes before the slow setting, so that off wins if both variables are set.
    if (mode != kViewpathOff && gen_getenv(kOff)) {
        debug("Disabling viewpathing mode \n\tbecause environment variable (%s) is set.", kOff);
        return kViewpathOff;
    }
    if (mode == kViewpathFast && gen_getenv(kSlow)) {
        debug("Disabling FAST viewpathing mode \n\tbecause environment variable (%s) is set.",
              kSlow);
        return kViewpathSlow;
    }
    return mode;
}

void activate() {
    const platform::PreservedErrors preserved;
    // The view must still be inactive here: view_full_path makes full paths only while it is off,
    // and the nodes need them.
    V_get_vpath();
    // Without nodes there is no view, and viewpathing stays off although it was asked for.
    if (!view) return;
    view->working_directory = platform::current_directory().value_or("");
    active = true;
}

}  // namespace

View* active_view() {
    return active ? view : nullptr;
}

bool view_is_slow() {
    return slow;
}

bool view_debugging() {
    return debugging;
}

HookText view_full_path(const char* name) {
    return active ? gen_strdup(name) : gen_fullpath(name);
}

char* vp_fullpath(const char* name, std::span<char, kVpPathSize> buffer) {
    if (!name) return nullptr;
    gen_snprintf(buffer.data(), buffer.size(), "%s", view_full_path(name).get());
    return buffer.data();
}

void gen_viewpathing(int mode) {
    // Both settings are read first, because the steps below print by debugging and
    // note_alternate_root looks at switch_bits.
    if (const char* bits = gen_getenv("QVX_VP_XSW")) switch_bits = gen_strtoul(bits, nullptr, 10);
    if (gen_getenv("QVX_VP_DEBUG")) debugging = true;
    mode = mode_allowed_by_environment(mode);

    if (mode == kViewpathSlow || mode == kViewpathFast) {
        slow = mode == kViewpathSlow;
        debug(slow ? "Viewpathing support is ON (SLOW)." : "Viewpathing support is ON (FAST).");
        // If a view is already active only the speed changes; its nodes and working directory are
        // kept.
        if (!active) activate();
        return;
    }
    // An unknown mode is reported and then treated as off.
    if (mode != kViewpathOff) gen_error("Illegal viewpath option passed to gen_viewpathing");
    debug("Viewpathing support is OFF.");
    vp_teardown();
}

void V_get_vpath() {
    if (std::exchange(nodes_read, true)) return;
    // NVSRPATH is read only if NVPATH is not set, and its nodes are then taken as pairs.
    View read{.in_pairs = !gen_getviewpathenv()};
    const char* text = read.in_pairs ? gen_getenv_default("NVSRPATH", "") : gen_getviewpathenv();
    while (*text && read.nodes.size() < kMaxNodes) {
        const std::string entry = take_entry(text);
        // As a node, an empty entry would be wherever the working directory happens to be.
        if (entry.empty()) continue;
        read.nodes.emplace_back(view_full_path(entry.c_str()).get());
        debug("Adding viewpath node %d: %s", static_cast<int>(read.nodes.size()),
              read.nodes.back().c_str());
        if (read.nodes.size() == 1) note_alternate_root(read, entry);
    }
    // Stored only when it has a node, since users of the view take the first one without a check.
    if (!read.nodes.empty()) view = new View(std::move(read));
}

void vp_teardown() {
    // A view that was built but not yet activated is kept, so it can still be switched on later.
    if (std::exchange(active, false)) delete std::exchange(view, nullptr);
}

bool gen_viewpath_active() {
    return active;
}

const char* gen_getviewpathenv() {
    return gen_getenv("NVPATH");
}

const char* const* gen_getviewpathnodes(int* count) {
    gen_error("[gen_getviewpathnodes]: not implemented");
    if (count) *count = 0;
    return nullptr;
}
