#pragma once

// A thin wrapper around SQLite. Everything here blocks, and a connection with its statements is for one
// thread at a time: code on the event loop goes through `Database` (storage/database.h).

#include <chrono>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/path.h"
#include "support/result.h"

struct sqlite3;
struct sqlite3_stmt;

namespace orva::sqlite {

/// Formats as its message.
struct Error {
    int code = 0;  ///< SQLite's result code, or 0 for a fault that the wrapper found.
    std::string message;

    /// Busy, locked, interrupted or an I/O error: trying again later may help.
    [[nodiscard]] bool is_transient() const;
};

template <class T = void>
using Result = orva::Result<T, Error>;

/// Bytes to bind as a BLOB, or those of a BLOB column.
using Blob = std::span<const std::byte>;

/// A value for "?1", "?2" and so on. It refers to the caller's text, like a `string_view`.
struct Parameter {
    Parameter(std::nullopt_t) {}
    Parameter(std::integral auto integer) : value(static_cast<std::int64_t>(integer)) {}
    Parameter(double real) : value(real) {}
    Parameter(const std::convertible_to<std::string_view> auto& text) : value(std::string_view(text)) {}
    Parameter(Blob blob) : value(blob) {}
    template <class T>
    Parameter(const std::optional<T>& maybe) : Parameter(maybe ? Parameter(*maybe) : std::nullopt) {}

    std::variant<std::monostate, std::int64_t, double, std::string_view, Blob> value;
};

using Parameters = std::initializer_list<Parameter>;

namespace detail {

struct Release {
    void operator()(sqlite3* connection) const;
    void operator()(sqlite3_stmt* statement) const;
};

using IdleStatements = std::vector<std::unique_ptr<sqlite3_stmt, Release>>;

/// Resets a statement and hands it back to the cache that lent it.
struct GiveBack {
    IdleStatements* idle;
    void operator()(sqlite3_stmt* statement) const;
};

}  // namespace detail

/// A prepared statement on loan from its connection, which must outlive it.
///
///     auto rows = TRY(connection.query("SELECT name, age FROM people WHERE town = ?1", {town}));
///     while (TRY(rows.step())) TRY(rows.read(person.name, person.age));
class Statement {
public:
    /// Starts the statement anew with copies of `parameters`.
    Result<> bind(Parameters parameters) { return bind(parameters, Binding::Copy); }

    /// Moves to the next row; false when there is none.
    Result<bool> step();

    /// Reads the row's first columns, in order. A value of another kind than its target is an error, and so
    /// is NULL unless the target is a `std::optional`. Targets: `int64_t`, `double` (also from an integer),
    /// `string` (decoded lossily), and `string_view` and `Blob`, which last until the next `step`.
    template <class... Targets>
    Result<> read(Targets&... targets) const {
        Result<> outcome;
        int index = 0;
        (void)((outcome = read_column(index++, targets)) && ...);
        return outcome;
    }

    /// One column of the row, counted from 0, by the rules of `read`.
    template <class T>
    Result<T> column(int index) const {
        T value{};
        TRY(read_column(index, value));
        return value;
    }

private:
    friend class Connection;
    enum class Binding { Copy, Borrow };

    Statement(sqlite3_stmt* handle, detail::IdleStatements& idle) : handle_(handle, {&idle}) {}

    Result<> bind(Parameters parameters, Binding binding);
    [[nodiscard]] bool is_null(int index) const;
    Result<> read_column(int index, std::int64_t& target) const;
    Result<> read_column(int index, double& target) const;
    Result<> read_column(int index, std::string& target) const;
    Result<> read_column(int index, std::string_view& target) const;
    Result<> read_column(int index, Blob& target) const;

    template <class T>
    Result<> read_column(int index, std::optional<T>& target) const {
        target.reset();
        return is_null(index) ? Result<>() : read_column(index, target.emplace());
    }

    std::unique_ptr<sqlite3_stmt, detail::GiveBack> handle_;
};

/// Rolls back when it is destroyed uncommitted. Its connection must outlive it.
class [[nodiscard]] Transaction {
public:
    Result<> commit();

private:
    friend class Connection;
    struct RollBack {
        void operator()(sqlite3* connection) const;
    };

    explicit Transaction(sqlite3* connection) : connection_(connection) {}

    std::unique_ptr<sqlite3, RollBack> connection_;
};

enum class Access { Create, ReadOnly };

/// `Immediate` takes the write lock at once: for a transaction that reads before it writes.
enum class Locking { Deferred, Immediate };

/// Statements are cached by their text, so values belong in parameters and never in the SQL.
class Connection {
public:
    static Result<Connection> open(const Path& path, Access access = Access::Create);

    /// How long a statement waits for another connection's lock.
    Result<> set_busy_timeout(std::chrono::milliseconds timeout);

    /// Runs any number of statements and drops their rows.
    Result<> execute_script(const std::string& sql);

    /// Runs one statement to its end. Yields the number of rows that an INSERT, UPDATE or DELETE changed.
    Result<std::int64_t> execute(std::string_view sql, Parameters parameters = {});

    Result<Statement> prepare(std::string_view sql);

    /// `prepare`, then `bind`.
    Result<Statement> query(std::string_view sql, Parameters parameters = {});

    Result<Transaction> begin(Locking locking = Locking::Deferred);

    Result<bool> has_column(std::string_view table, std::string_view column);

    /// The bytes of a file that would hold the database as it is at one moment, write-ahead log included.
    Result<std::string> serialize();

private:
    explicit Connection(sqlite3* handle) : handle_(handle) {}

    std::unique_ptr<sqlite3, detail::Release> handle_;
    std::map<std::string, detail::IdleStatements, std::less<>> cache_;
};

}  // namespace orva::sqlite

template <>
struct fmt::formatter<orva::sqlite::Error> : fmt::formatter<std::string_view> {
    auto format(const orva::sqlite::Error& error, fmt::format_context& context) const {
        return fmt::formatter<std::string_view>::format(error.message, context);
    }
};
