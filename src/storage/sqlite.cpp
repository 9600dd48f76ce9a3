/*
 * Wraps SQLite's handles in owning objects and turns its result codes into `Result` errors. A
 * connection keeps idle statements in a map keyed by their SQL: `prepare` lends one out, and
 * destroying the `Statement` resets it and puts it back. A statement is bound, then stepped, and
 * its columns are read after a step that yielded a row. A transaction holds the bare connection
 * handle and rolls back unless `commit` has let go of it.
 */
#include "storage/sqlite.h"

#include <sqlite3.h>

#include "platform/files.h"
#include "support/overloaded.h"
#include "support/text.h"

namespace orva::sqlite {
namespace {

// The message is copied at once, since SQLite may overwrite its buffer on the next call. Without a
// connection, as when an open could not allocate one, only the general text for the code is to be
// had.
Result<> check(sqlite3* connection, int code) {
    if (code == SQLITE_OK) return {};
    return fail(Error{code, connection ? sqlite3_errmsg(connection) : sqlite3_errstr(code)});
}

Result<> run_script(sqlite3* connection, const char* sql) {
    return check(connection, sqlite3_exec(connection, sql, nullptr, nullptr, nullptr));
}

int open_flags(Access access) {
    return access == Access::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
}

int bind_one(sqlite3_stmt* statement, int number, const Parameter& parameter, sqlite3_destructor_type keep) {
    // SQLite takes a null pointer for NULL, and an empty view may hold one.
    return std::visit(
        Overloaded{
            [&](std::monostate) { return sqlite3_bind_null(statement, number); },
            [&](std::int64_t integer) { return sqlite3_bind_int64(statement, number, integer); },
            [&](double real) { return sqlite3_bind_double(statement, number, real); },
            [&](std::string_view text) {
                const char* data = text.empty() ? "" : text.data();
                return sqlite3_bind_text64(statement, number, data, text.size(), keep, SQLITE_UTF8);
            },
            [&](Blob blob) {
                // A zero-length blob stays a BLOB this way, so reading it back into a `Blob`
                // succeeds where NULL would be refused.
                if (blob.empty()) return sqlite3_bind_zeroblob(statement, number, 0);
                return sqlite3_bind_blob64(statement, number, blob.data(), blob.size(), keep);
            },
        },
        parameter.value);
}

std::string_view type_name(int type) {
    switch (type) {
    case SQLITE_INTEGER: return "Integer";
    case SQLITE_FLOAT: return "Real";
    case SQLITE_TEXT: return "Text";
    case SQLITE_BLOB: return "Blob";
    default: return "Null";
    }
}

// Looks at the type of the value in this row, not at the column's declaration. It must run before
// the value is fetched, because a conversion leaves the reported type undefined.
Result<> expect_type(sqlite3_stmt* statement, int index, int expected) {
    const int type = sqlite3_column_type(statement, index);
    if (type == expected) return {};
    const char* name = sqlite3_column_name(statement, index);
    // A missing name tells an index past the last column from a value of the wrong type.
    if (!name) return fail(Error{.message = fmt::format("Invalid column index: {}", index)});
    return fail(Error{.message = fmt::format("Invalid column type {} at index: {}, name: {}", type_name(type),
                                             index, name)});
}

}  // namespace

bool Error::is_transient() const {
    // Extended codes keep the primary one in their low byte: SQLITE_BUSY_SNAPSHOT is 517, and 517
    // & 0xff is 5, SQLITE_BUSY. The wrapper's own faults have code 0 and are not transient.
    const int primary = code & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED || primary == SQLITE_INTERRUPT ||
           primary == SQLITE_IOERR;
}

void detail::Release::operator()(sqlite3* connection) const {
    sqlite3_close_v2(connection);
}

void detail::Release::operator()(sqlite3_stmt* statement) const {
    sqlite3_finalize(statement);
}

// The reset ends any read still open but keeps the bindings, so they are cleared as well: borrowed
// ones would point at text that the caller is about to free.
void detail::GiveBack::operator()(sqlite3_stmt* statement) const {
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    idle->emplace_back(statement);
}

Result<> Statement::bind(Parameters parameters, Binding binding) {
    // SQLite refuses to bind to a statement that has been stepped and not reset.
    sqlite3_reset(handle_.get());
    // A parameter left unbound would silently count as NULL, so the numbers must match. `?1` used
    // twice needs one value.
    if (const int needed = sqlite3_bind_parameter_count(handle_.get());
        std::cmp_not_equal(needed, parameters.size())) {
        return fail(Error{.message = fmt::format("Got {} parameters, needed {}", parameters.size(), needed)});
    }
    // With SQLITE_TRANSIENT SQLite copies the bytes during the call. With SQLITE_STATIC it keeps
    // the pointer, so the caller's bytes must last until the bindings are cleared or replaced.
    const auto keep = binding == Binding::Copy ? SQLITE_TRANSIENT : SQLITE_STATIC;
    for (int number = 1; const Parameter& parameter : parameters) {
        TRY(check(sqlite3_db_handle(handle_.get()), bind_one(handle_.get(), number++, parameter, keep)));
    }
    return {};
}

Result<bool> Statement::step() {
    const int code = sqlite3_step(handle_.get());
    // SQLITE_ROW and SQLITE_DONE are not SQLITE_OK, so `check` would take them for failures.
    if (code != SQLITE_ROW && code != SQLITE_DONE) TRY(check(sqlite3_db_handle(handle_.get()), code));
    return code == SQLITE_ROW;
}

// False for an index past the last column, so that an optional target goes on to `read_column` and
// gets an error, not an empty value.
bool Statement::is_null(int index) const {
    return index < sqlite3_column_count(handle_.get()) &&
           sqlite3_column_type(handle_.get(), index) == SQLITE_NULL;
}

Result<> Statement::read_column(int index, std::int64_t& target) const {
    TRY(expect_type(handle_.get(), index, SQLITE_INTEGER));
    target = sqlite3_column_int64(handle_.get(), index);
    return {};
}

Result<> Statement::read_column(int index, double& target) const {
    // An integer skips the check and is converted, so 3 reads as 3.0. Text and NULL still fail.
    if (sqlite3_column_type(handle_.get(), index) != SQLITE_INTEGER) {
        TRY(expect_type(handle_.get(), index, SQLITE_FLOAT));
    }
    target = sqlite3_column_double(handle_.get(), index);
    return {};
}

Result<> Statement::read_column(int index, std::string& target) const {
    target = decode_lossy(TRY(column<std::string_view>(index)));
    return {};
}

Result<> Statement::read_column(int index, std::string_view& target) const {
    TRY(expect_type(handle_.get(), index, SQLITE_TEXT));
    // The text is fetched before its length, because the length is that of the form last converted
    // to.
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(handle_.get(), index));
    target = {data, static_cast<std::size_t>(sqlite3_column_bytes(handle_.get(), index))};
    return {};
}

Result<> Statement::read_column(int index, Blob& target) const {
    TRY(expect_type(handle_.get(), index, SQLITE_BLOB));
    const auto* data = static_cast<const std::byte*>(sqlite3_column_blob(handle_.get(), index));
    target = {data, static_cast<std::size_t>(sqlite3_column_bytes(handle_.get(), index))};
    return {};
}

Result<> Transaction::commit() {
    TRY(run_script(connection_.get(), "COMMIT"));
    // Let go only after COMMIT has succeeded. When it fails, the handle stays and the destructor
    // rolls back.
    std::ignore = connection_.release();
    return {};
}

void Transaction::RollBack::operator()(sqlite3* connection) const {
    // Fails only when the error that brought us here has already rolled back.
    std::ignore = run_script(connection, "ROLLBACK");
}

Result<Connection> Connection::open(const Path& path, Access access) {
    const std::string name = to_utf8(path);
    // A name that does not turn back into the same path could open another file, and a NUL would
    // cut it short in `c_str()`.
    if (to_path(name) != path || name.find('\0') != std::string::npos) {
        return fail(Error{.message = "Invalid path"});
    }
    // The file that SQLite would create is readable by all, while one created here follows the rules of the
    // folder that it is in. SQLite gives its journals the permissions of the database.
    if (access == Access::Create && !name.empty() && name != ":memory:" && !name.starts_with("file:")) {
        // The result is dropped because the open below decides whether the file can be used.
        std::ignore = create_new_file(path);
    }
    sqlite3* handle = nullptr;
    // NOMUTEX turns off SQLite's own locking of the connection, so callers must keep it to one
    // thread at a time.
    const int flags = open_flags(access) | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
    const int code = sqlite3_open_v2(name.c_str(), &handle, flags, nullptr);
    Connection connection(handle);  // A failed open leaves a handle to close, too.
    TRY(check(handle, code));
    return connection;
}

Result<> Connection::set_busy_timeout(std::chrono::milliseconds timeout) {
    return check(handle_.get(), sqlite3_busy_timeout(handle_.get(), static_cast<int>(timeout.count())));
}

Result<std::string> Connection::serialize() {
    sqlite3_int64 size = 0;
    const std::unique_ptr<void, decltype(&sqlite3_free)> bytes(
        sqlite3_serialize(handle_.get(), "main", &size, 0), sqlite3_free);
    if (bytes) return std::string(static_cast<const char*>(bytes.get()), static_cast<std::size_t>(size));
    // Null with size 0 is taken for a database without pages, which is no failure.
    if (size == 0) return std::string();
    TRY(check(handle_.get(), sqlite3_errcode(handle_.get())));
    // Reached when the connection has recorded no error, as when the buffer could not be
    // allocated.
    return fail(Error{SQLITE_NOMEM, sqlite3_errstr(SQLITE_NOMEM)});
}

Result<> Connection::execute_script(const std::string& sql) {
    return run_script(handle_.get(), sql.c_str());
}

Result<std::int64_t> Connection::execute(std::string_view sql, Parameters parameters) {
    Statement statement = TRY(prepare(sql));
    // Borrowing is enough here: the statement goes back, its bindings cleared, before the caller's
    // parameters end.
    TRY(statement.bind(parameters, Statement::Binding::Borrow));
    for (bool more = true; more;) more = TRY(statement.step());
    // Other kinds of statement leave this count as an earlier one set it.
    return sqlite3_changes64(handle_.get());
}

Result<Statement> Connection::prepare(std::string_view sql) {
    auto cached = cache_.find(sql);
    if (cached == cache_.end()) cached = cache_.try_emplace(std::string(sql)).first;
    auto& [text, idle] = *cached;

    sqlite3_stmt* statement = nullptr;
    // Nothing is idle when the text is new or its statements are all on loan. Another is then
    // compiled, so two loans of the same SQL never share a cursor.
    if (idle.empty()) {
        TRY(check(handle_.get(), sqlite3_prepare_v3(handle_.get(), text.c_str(), -1,
                                                    SQLITE_PREPARE_PERSISTENT, &statement, nullptr)));
    } else {
        statement = idle.back().release();
        idle.pop_back();
    }
    // The loan points at `idle` inside the map, whose entries stay put when others are added.
    return Statement(statement, idle);
}

Result<Statement> Connection::query(std::string_view sql, Parameters parameters) {
    Statement statement = TRY(prepare(sql));
    TRY(statement.bind(parameters));
    return statement;
}

Result<Transaction> Connection::begin(Locking locking) {
    // When BEGIN fails, as it does inside an open transaction, no `Transaction` is made that could
    // roll back the outer one.
    TRY(run_script(handle_.get(), locking == Locking::Immediate ? "BEGIN IMMEDIATE" : "BEGIN"));
    return Transaction(handle_.get());
}

Result<bool> Connection::has_column(std::string_view table, std::string_view column) {
    return TRY(query("SELECT 1 FROM pragma_table_info(?1) WHERE name = ?2", {table, column})).step();
}

}  // namespace orva::sqlite
