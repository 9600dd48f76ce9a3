#pragma once

// The rows of the table `sessions`. These block, and leave transactions to their caller.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "storage/sqlite.h"
#include "storage/stored_session.h"

namespace orva::session_table {

[[nodiscard]] CoreError not_found(std::string_view id);

/// Inserts the row, or rewrites all of it but its counters and creation time.
CoreResult<> write(sqlite::Connection& db, const SessionConfig& config);

// These leave the messages out.
CoreResult<StoredSession> read(sqlite::Connection& db, std::string_view id);
CoreResult<std::vector<StoredSession>> read_all(sqlite::Connection& db);
CoreResult<SessionTimes> read_times(sqlite::Connection& db, std::string_view id);

CoreResult<> set_title(sqlite::Connection& db, std::string_view id, std::string_view title);
CoreResult<> set_status(sqlite::Connection& db, std::string_view id, std::string_view status);
CoreResult<> set_provider(sqlite::Connection& db, std::string_view id, const ProviderConfig& provider);
CoreResult<> set_metadata(sqlite::Connection& db, std::string_view id, const std::string& key,
                          const std::string& value);
sqlite::Result<> set_updated_at(sqlite::Connection& db, std::string_view id, std::string_view timestamp);
sqlite::Result<> mark_updated(sqlite::Connection& db, std::string_view id);

}  // namespace orva::session_table
