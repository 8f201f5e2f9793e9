#pragma once

#include "quon/platform/sql/connection.hpp"

#include <string>

namespace Quon::Plenthor::DataAccess::Model {

// The script that creates every table of schema.def and its indexes on an
// empty database of `dialect`; db/<dialect>/tables.sql holds its output.
//
// Both dialects: columns in schema order; NOT NULL on keys, bits, required
// numbers and dates (SiteId, CreatedOn, ...), every text nullable; the
// defaults that schema.def gives (Bool(true), Int(n), Str, Now), and 0 for
// the other NOT NULL numbers and bits except keys and SiteId; no
// foreign keys (shared rows use SiteId 0, which matches no site); an index
// on SiteId of every table that has one, and one on PageTitle(SiteId,
// PageIdentity) in place of PageTitle's own.
// SQLite: STRICT tables, INTEGER PRIMARY KEY AUTOINCREMENT identities, bits
// as INTEGER with CHECK(c IN (0, 1)), dates as TEXT, bounded texts with
// CHECK(length(c) <= n) (length counts characters).
// PostgreSQL: unquoted names (stored in lower case), GENERATED ALWAYS AS
// IDENTITY keys, bits as smallint with the same CHECK, timestamp(3) dates,
// varchar(n) for bounded texts (n characters in a UTF8 database), text for
// unbounded ones, and no blank padding for fixed-width texts.
std::string CreateTablesScript(Platform::Sql::Dialect dialect);

}  // namespace Quon::Plenthor::DataAccess::Model
