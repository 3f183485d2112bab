#pragma once

#include <QString>

#include <optional>

namespace server {

// Where the directory is kept:
//   sqlite:PATH
//   postgresql://USER[:PASSWORD]@HOST[:PORT]/DBNAME
// HOST may be a percent-encoded folder holding PostgreSQL's Unix socket, e.g.
// postgresql://me@%2Fvar%2Frun%2Fpostgresql/directory.
struct DatabaseUrl {
    enum class Driver { Sqlite, Postgresql };

    Driver driver = Driver::Sqlite;
    QString path; // SQLite file
    QString user;
    QString password;
    QString host;
    int port = 5432;
    QString name;

    static std::optional<DatabaseUrl> parse(const QString& text, QString* why = nullptr);
    static DatabaseUrl sqlite(const QString& path);
    // The same address without the password, for logs and messages.
    QString display() const;
};

} // namespace server
