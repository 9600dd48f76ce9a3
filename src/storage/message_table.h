#pragma once

// The rows of the table `messages`. These block, and leave transactions to their caller.

#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/message.h"
#include "storage/sqlite.h"

namespace orva::message_table {

/// A session's history in order. One row that cannot be read fails it whole.
CoreResult<std::vector<Message>> read(sqlite::Connection& db, std::string_view session_id);

sqlite::Result<> append(sqlite::Connection& db, std::string_view session_id, const Message& message);

/// `message` as `read` gives it back once appended: without an empty list of calls, and with a call id only
/// on the model's turn and on a tool's result, which always has one.
[[nodiscard]] Message as_read_back(Message message);

sqlite::Result<> clear(sqlite::Connection& db, std::string_view session_id);

}  // namespace orva::message_table
