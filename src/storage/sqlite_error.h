#pragma once

// How SQLite's failures become the store's own, so that a caller sees one kind of error and can tell a busy
// database, worth a retry, from a real fault.

#include <string_view>
#include <utility>

#include "core/error.h"
#include "storage/sqlite.h"

namespace orva {

/// "DB_BUSY", which is recoverable, or "DB_ERROR", with the message "{context}: {SQLite's words}".
[[nodiscard]] inline CoreError core_error_from_sqlite(std::string_view context, const sqlite::Error& error) {
    const bool transient = error.is_transient();
    return {transient ? "DB_BUSY" : "DB_ERROR", fmt::format("{}: {}", context, error), transient};
}

/// `outcome`, with a failure named after the step that met it.
template <class T>
[[nodiscard]] CoreResult<T> or_report(sqlite::Result<T> outcome, std::string_view context) {
    return std::move(outcome).map_error(
        [&](const sqlite::Error& error) { return core_error_from_sqlite(context, error); });
}

}  // namespace orva
