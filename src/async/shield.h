#pragma once

#include <stdexcept>
#include <utility>

#include "async/channel.h"
#include "async/spawn.h"

namespace orva {

/// Runs `task` to its end even if the caller is cancelled meanwhile, so it must own all that it uses.
/// For work that must not stop half done.
template <class T>
Task<T> shielded(Task<T> task) {
    auto [result, finished] = make_one_shot<T>();
    spawn_detached([task = std::move(task), result = std::move(result)]() mutable -> Task<> {
        result.send(co_await std::move(task));
    });
    auto value = co_await finished.receive();
    if (!value) throw std::runtime_error("a shielded task ended without a result");
    co_return *std::move(value);
}

}  // namespace orva
