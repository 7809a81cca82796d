/*
 * Picks the database backend from the prefix of the connection string and names this process for
 * the queue by its process id and a random part.
 */
#include "server/storage.h"

#include <unistd.h>

#include "server/secrets.h"

namespace rl::server {

#ifndef RIDGELINE_SERVER_POSTGRES
std::unique_ptr<Storage> openPostgresStorage(const std::string&) {
  throw StorageError("this server was built without PostgreSQL (libpqxx-dev was missing)");
}
#endif

std::unique_ptr<Storage> openStorage(const std::string& where) {
  // rfind from position 0 can only match at the start, so a file path containing the text
  // elsewhere stays SQLite.
  if (where.rfind("postgresql://", 0) == 0 || where.rfind("postgres://", 0) == 0)
    return openPostgresStorage(where);
  return openSqliteStorage(where);
}

std::string processWorkerName() {
  return std::to_string(::getpid()) + ":" + randomHex8();
}

}  // namespace rl::server
