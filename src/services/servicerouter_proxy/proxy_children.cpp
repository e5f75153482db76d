// The plugins that this program starts on the router's behalf, and the wait for them at its end.
#include "services/servicerouter_proxy/servicerouter_proxy.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/environment.h"
#include "shared/indgen/paths.h"
#include "shared/indgensys/environment.h"
#include "shared/libcxxutil/ut_system/child_wait.h"
#include "shared/libcxxutil/ut_system/command.h"
#include "shared/libcxxutil/ut_system/directory_guard.h"

namespace {

// The program, and three options that lead it to the router.
constexpr size_t kFewestPluginWords = 7;
// What a child started for the router is called in reports, before its program's name.
constexpr const char* kPluginName = "plugin";

// Sets variables until the scope ends. A list that is not made of pairs is ignored.
class ScopedEnvironment {
public:
    explicit ScopedEnvironment(const std::vector<HookText>& pairs) {
        if (pairs.size() % 2 != 0) return;
        for (size_t i = 0; i < pairs.size(); i += 2) {
            const char* name = pairs[i].get();
            // With a '=' in the name, Windows would change another variable than the one saved.
            if (!name || !*name || std::strchr(name, '=')) continue;
            saved_.emplace_back(name, gen_strdup(std::getenv(name)));
            gen_setenv(name, pairs[i + 1].get());
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    // Backwards, since a name may have been given twice.
    ~ScopedEnvironment() {
        for (auto entry = saved_.rbegin(); entry != saved_.rend(); ++entry) {
            platform::restore_environment_variable(entry->first, entry->second.get());
        }
    }

private:
    std::vector<std::pair<const char*, HookText>> saved_;
};

// A null word ends a command line.
std::vector<const char*> command_words(const ServiceRouter_string_array& args) {
    std::vector<const char*> words;
    for (const HookText& word : args.data) {
        if (!word) break;
        words.push_back(word.get());
    }
    return words;
}

// Null when it cannot be started. The child outlives its command.
std::unique_ptr<UTCommand> start_plugin(const std::vector<const char*>& words,
                                        const char* working_dir,
                                        const ServiceRouter_string_array& envs) {
    std::optional<UTDirectoryGuard> directory;
    if (working_dir) directory.emplace(working_dir, false);
    const ScopedEnvironment environment(envs.data);

    auto command = std::make_unique<UTCommand>(words.data(), static_cast<int32_t>(words.size()));
    command->setAddProgramDirToLdLibraryPath();
    if (!command->execute()) return nullptr;
    command->setTerminateOnDestruction(false);
    return command;
}

}  // namespace

// Success is not reported: the child does that itself, once it has reached the router.
void ServiceRouter_Proxy::msg_StartPlugin(const Texts& args, uint32_t cookie,
                                          const char* working_dir, const Texts& envs) {
    const auto fail = [&](const char* reason) {
        sendStartPluginEvent(cookie, false, reason, false, nullptr, nullptr);
    };
    const std::vector<const char*> words = command_words(args);
    if (words.size() < kFewestPluginWords) {
        fail("Invalid arguments specified when attempting to launch plugin.");
    } else if (std::unique_ptr<UTCommand> command = start_plugin(words, working_dir, envs)) {
        _launchedPluginNames[command->getChildPid()] = gen_basename(command->program());
        _launchedPlugins.push_back(std::move(command));
    } else {
        fail("Unable to launch plugin.");
    }
}

UTList<uint32_t> ServiceRouter_Proxy::getLaunchedPluginPids() const {
    UTList<uint32_t> children;
    for (const auto& command : _launchedPlugins) {
        children.pushBack(static_cast<uint32_t>(command->getChildPid()));
    }
    return children;
}

bool ServiceRouter_Proxy::forgetLaunchedPlugin(uint32_t childId) {
    const auto child = static_cast<platform::Child>(childId);
    const auto isChild = [&](const auto& command) { return command->getChildPid() == child; };
    if (std::erase_if(_launchedPlugins, isChild) == 0) return false;
    _launchedPluginNames.erase(child);
    platform::release_child(child);
    return true;
}

void ServiceRouter_Proxy::waitForChildren() {
    const auto wait = [this](platform::Child child, const char* name, UTKillCallback callback) {
        ut_wait_for_child(child, name, _waitForRouterExit ? _exitWaitMs : 0, _waitForRouterExit,
                          _waitForRouterExit, callback);
    };
    for (const uint32_t childId : getLaunchedPluginPids()) {
        const auto child = static_cast<platform::Child>(childId);
        const auto named = _launchedPluginNames.find(child);
        const std::string name = named == _launchedPluginNames.end()
                                     ? std::string(kPluginName)
                                     : std::string(kPluginName) + ' ' + named->second.c_str();
        wait(child, name.c_str(), nullptr);
        forgetLaunchedPlugin(childId);
    }
    if (_routerProcess) {
        wait(_routerProcess->getChildPid(), kRouterProgram, reportRouterExitTimeout);
    }
}
