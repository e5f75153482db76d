#include "shared/libcxxutil/ut_deleteable.h"

#include <cstdlib>
#include <utility>

#include "shared/libcxxutil/ut_splaytree.h"
#include "shared/qvxlog.h"

namespace {

constexpr char kLogCategory[] = "deleteable";

constinit UTSplayTree<DeleteAble*>* registry = nullptr;
constinit bool handler_installed = false;

void zap_them() {
    QVXLog_Message(kLogCategory, "zap_them: called");
    if (!registry) {
        QVXLog_Message(kLogCategory, "zap_them: returning early");
        return;
    }
    for (DeleteAble* object : *registry) delete object;
    delete std::exchange(registry, nullptr);
    QVXLog_Message(kLogCategory, "zap_them: returning");
}

}  // namespace

void DeleteAble::deleteAtExit(DeleteAble* object) {
    if (!std::exchange(handler_installed, true)) std::atexit(zap_them);
    if (!registry) registry = new UTSplayTree<DeleteAble*>;
    registry->insert(object);
}
