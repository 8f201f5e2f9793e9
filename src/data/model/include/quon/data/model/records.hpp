#pragma once

// The entity records: one plain struct per table of schema.def, with public
// fields in column order and the constructor defaults given there. Records
// have no behaviour, no validation and no synchronisation; whoever receives
// one owns it. Texts, optional numbers and optional dates are std::optional:
// an absent text (NULL) differs from an empty one.

#include "quon/data/model/column.hpp"
#include "quon/data/model/date_time.hpp"

#include <cstdint>
#include <optional>
#include <string>

#define QUON_TABLE(Ns, T) \
  namespace QUON_MODEL_NAMESPACE_##Ns {   \
  struct T {
#define QUON_COLUMN(T, Field, Type, Pres, Default)                                                  \
  ::Quon::Plenthor::DataAccess::Model::FieldType<QUON_MODEL_DBTYPE_##Type, QUON_MODEL_FIELD_##Pres> \
      Field = QUON_MODEL_INIT_##Default;
#define QUON_END(Ns, T) \
  };                    \
  }
#include "schema.def"
#undef QUON_TABLE
#undef QUON_COLUMN
#undef QUON_END
