#include "library/sqlite_handle.h"

namespace kestrel::library_detail {

void ConnectionCloser::operator()(sqlite3* db) const {
    // _v2: a statement still alive somewhere keeps the connection until it is finalized, rather
    // than the close failing and leaking it.
    if (db != nullptr) sqlite3_close_v2(db);
}

void StatementFinalizer::operator()(sqlite3_stmt* statement) const {
    if (statement != nullptr) sqlite3_finalize(statement);
}

Statement::Statement(sqlite3* db, std::string_view sql) {
    sqlite3_stmt* raw = nullptr;
    code_ = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, nullptr);
    handle_.reset(raw);
    if (code_ == SQLITE_OK && raw == nullptr) code_ = SQLITE_MISUSE;
}

namespace {

int keepFirst(int kept, int next) { return kept != SQLITE_OK ? kept : next; }

}  // namespace

Statement& Statement::bind(int index, std::int64_t value) {
    if (valid()) code_ = keepFirst(code_, sqlite3_bind_int64(handle_.get(), index, value));
    return *this;
}

Statement& Statement::bind(int index, std::string_view bytes) {
    // A zero-length BLOB is still a BLOB, not NULL: NOT NULL columns accept an empty text.
    if (valid()) {
        code_ =
            keepFirst(code_, bytes.empty() ? sqlite3_bind_zeroblob(handle_.get(), index, 0)
                                           : sqlite3_bind_blob64(handle_.get(), index, bytes.data(),
                                                                 bytes.size(), SQLITE_TRANSIENT));
    }
    return *this;
}

Statement& Statement::bind(int index, const std::optional<std::int64_t>& value) {
    return value ? bind(index, *value) : bindNull(index);
}

Statement& Statement::bind(int index, const std::optional<double>& value) {
    if (!value) return bindNull(index);
    if (valid()) code_ = keepFirst(code_, sqlite3_bind_double(handle_.get(), index, *value));
    return *this;
}

Statement& Statement::bindNull(int index) {
    if (valid()) code_ = keepFirst(code_, sqlite3_bind_null(handle_.get(), index));
    return *this;
}

int Statement::step() {
    if (!valid() || code_ != SQLITE_OK) return code_ != SQLITE_OK ? code_ : SQLITE_MISUSE;
    return sqlite3_step(handle_.get());
}

int Statement::run() {
    int rc = step();
    while (rc == SQLITE_ROW) rc = step();
    return rc;
}

void Statement::reset() {
    if (!valid()) return;
    sqlite3_reset(handle_.get());
    sqlite3_clear_bindings(handle_.get());
    code_ = SQLITE_OK;
}

std::int64_t Statement::integer(int column) const {
    return sqlite3_column_int64(handle_.get(), column);
}

std::string Statement::bytes(int column) const {
    // The pointer first, then the size: the size is of the form the pointer was made in.
    const void* data = sqlite3_column_blob(handle_.get(), column);
    const int size = sqlite3_column_bytes(handle_.get(), column);
    if (data == nullptr || size <= 0) return {};
    return std::string(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

std::optional<std::int64_t> Statement::optionalInteger(int column) const {
    if (sqlite3_column_type(handle_.get(), column) == SQLITE_NULL) return std::nullopt;
    return integer(column);
}

std::optional<double> Statement::optionalReal(int column) const {
    if (sqlite3_column_type(handle_.get(), column) == SQLITE_NULL) return std::nullopt;
    return sqlite3_column_double(handle_.get(), column);
}

int execute(sqlite3* db, std::string_view sql) {
    // One statement at a time, so that no SQL text is ever handed to sqlite3_exec.
    const char* at = sql.data();
    const char* end = sql.data() + sql.size();
    while (at < end) {
        sqlite3_stmt* raw = nullptr;
        const char* rest = nullptr;
        int rc = sqlite3_prepare_v2(db, at, static_cast<int>(end - at), &raw, &rest);
        if (rc != SQLITE_OK) return rc;
        std::unique_ptr<sqlite3_stmt, StatementFinalizer> statement(raw);
        if (raw != nullptr) {
            do rc = sqlite3_step(raw);
            while (rc == SQLITE_ROW);
            if (rc != SQLITE_DONE) return rc;
        }
        if (rest == nullptr || rest <= at) break;
        at = rest;
    }
    return SQLITE_OK;
}

WriteTransaction::WriteTransaction(sqlite3* db)
    : db_(db), begun_(execute(db, "BEGIN IMMEDIATE")), open_(begun_ == SQLITE_OK) {}

WriteTransaction::~WriteTransaction() {
    if (open_) execute(db_, "ROLLBACK");
}

int WriteTransaction::commit() {
    if (!open_) return begun_ != SQLITE_OK ? begun_ : SQLITE_MISUSE;
    const int rc = execute(db_, "COMMIT");
    // A failed COMMIT (SQLITE_BUSY, SQLITE_FULL) leaves the transaction open: the destructor
    // rolls it back.
    if (rc == SQLITE_OK) open_ = false;
    return rc;
}

}  // namespace kestrel::library_detail
