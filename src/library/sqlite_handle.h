// SQLite plumbing for the library: the connection and the prepared statement as owned handles,
// a statement that binds by position and reads by column, and the one way a change is written.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kestrel::library_detail {

struct ConnectionCloser {
    void operator()(sqlite3* db) const;
};
using Connection = std::unique_ptr<sqlite3, ConnectionCloser>;

struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const;
};

// One prepared statement. Every value reaches SQLite through a bind, never through the SQL text.
// Texts of the program are GBK bytes and are bound as BLOBs: SQLite's TEXT promises UTF-8.
class Statement {
  public:
    // An empty statement when SQLite refused the SQL; code() then holds why.
    Statement(sqlite3* db, std::string_view sql);

    bool valid() const { return handle_ != nullptr; }
    int code() const { return code_; }

    // 1-based, as sqlite3_bind_* count.
    Statement& bind(int index, std::int64_t value);
    Statement& bind(int index, std::string_view bytes);
    Statement& bind(int index, const std::optional<std::int64_t>& value);
    Statement& bind(int index, const std::optional<double>& value);
    Statement& bindNull(int index);

    // SQLITE_ROW, SQLITE_DONE or the failure; a failed bind is reported here.
    int step();
    // Runs to the end; SQLITE_DONE when it did.
    int run();
    void reset();

    // 0-based, as sqlite3_column_* count. A column of another type than asked reads as SQLite
    // converts it; NULL reads as 0, an empty text or an empty optional.
    std::int64_t integer(int column) const;
    std::string bytes(int column) const;
    std::optional<std::int64_t> optionalInteger(int column) const;
    std::optional<double> optionalReal(int column) const;

  private:
    std::unique_ptr<sqlite3_stmt, StatementFinalizer> handle_;
    int code_ = SQLITE_OK;  // the first failed bind, kept until step() reports it
};

// SQL without values (schema, pragmas); SQLITE_OK or the failure.
int execute(sqlite3* db, std::string_view sql);

// A write transaction taken at once (BEGIN IMMEDIATE): the busy timeout applies to getting the
// write lock, and no reader becomes a writer half-way. Rolled back unless committed.
class WriteTransaction {
  public:
    explicit WriteTransaction(sqlite3* db);
    ~WriteTransaction();
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;

    int begun() const { return begun_; }  // SQLITE_OK when the transaction is open
    int commit();

  private:
    sqlite3* db_;
    int begun_;
    bool open_;
};

}  // namespace kestrel::library_detail
