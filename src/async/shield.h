#pragma once

#include "async/channel.h"
#include "async/spawn.h"

namespace orva {

/// Awaits `task`, which runs on to its end when the caller is cancelled and so must own all that it uses.
template <class T>
Task<T> shielded(Task<T> task) {
    auto [reply, outcome] = make_one_shot<T>();
    spawn_detached([](Task<T> work, OneShot<T> result) -> Task<> { result.send(co_await std::move(work)); }(
                                                           std::move(task), std::move(reply)));
    co_return (co_await outcome.receive()).value();
}

}  // namespace orva
