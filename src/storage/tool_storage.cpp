/*
 * Hands out the daemon's store or, without one, opens the default store through `blocking`, which
 * keeps that work off the event loop.
 */
#include "storage/tool_storage.h"

#include <mutex>

#include "async/blocking.h"

namespace orva {

struct ToolStorage::Fallback {
    std::once_flag opened;
    std::shared_ptr<SessionStorage> store;
};

ToolStorage::ToolStorage(std::shared_ptr<SessionStorage> daemon_store)
    : daemon_store_(std::move(daemon_store)), fallback_(std::make_shared<Fallback>()) {}

Task<std::shared_ptr<SessionStorage>> ToolStorage::get() const {
    if (daemon_store_) co_return daemon_store_;
    // The captured copy keeps the fallback alive even if this object goes first.
    co_return co_await blocking([fallback = fallback_] {
        std::call_once(fallback->opened,
                       [&] { fallback->store = sqlite_storage_open({}).value_or(nullptr); });
        return fallback->store;
    });
}

}  // namespace orva
