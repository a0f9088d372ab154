#pragma once
// The connections to database servers kept between the library's calls.
//
// Logging in costs more than a whole call's work on the tables (a new
// server process, the password exchange, the driver's own start-up
// queries, the new process's first catalog reads), so a ServerDatabase
// that closes hands its connection back here, clean (nothing pending, no
// row locked, autocommit on), with what it read from the server's catalog,
// and the next ServerDatabase for the same data source takes it. One idle
// connection is kept per data source, for as long as the program or the
// library stays loaded; nothing runs in the background. The library closes
// them when it is unloaded (see src/entry/dll_main.cc); at process end they
// are left to the system, which closes their sockets.
#include <map>
#include <memory>
#include <string>

#include "platform/engine/schema.h"
#include "platform/odbc/connection.h"

namespace engine {

// What the server's catalog says of one table: its name there and its
// schema, or why it cannot be used.
struct CatalogTable {
  std::string server_name;
  std::shared_ptr<const TableSchema> schema;
  std::string fault;  // set when schema is not (DBIERR_DAMAGED)
};

// What a connection learnt from the catalog, so that a table opened again
// costs no round trip.
struct CatalogFacts {
  std::map<std::string, CatalogTable> tables;  // by name in capitals
  bool host_tables_read = false;
  // The catalog's state of those tables when they were read (see
  // catalog_fingerprint in server_table.h); other facts are read anew.
  std::string fingerprint;
};

struct IdleConnection {
  std::unique_ptr<odbc::Connection> connection;
  CatalogFacts facts;
};

// The idle connection kept for the data source (its connection empty when
// there is none), which the caller now owns.
IdleConnection take_idle_connection(const std::string& dsn);
// Keeps a clean connection for the next take of the same data source; one
// that is not clean, and the one kept before it, are closed.
void keep_idle_connection(const std::string& dsn, IdleConnection idle);
// Closes every kept connection (the library's unload).
void close_idle_connections();
// At process end: from now on no connection is closed or used any more, the
// kept ones and those of the databases still open are left as they are for
// the system to close their sockets (the driver may be unloaded already).
void leave_server_connections_to_the_system();
bool server_connections_left_to_the_system();

}  // namespace engine
