#pragma once
// Reading a field of a record straight into a Datum, for the walks of the
// executor: what from_field(record.get(field)) gives, without the
// engine::Value in between.
#include <cstdint>

#include "platform/engine/record.h"
#include "platform/engine/sql/datum.h"

namespace engine::sql {

// The field at place in the record's bytes, into out (whose text and bytes
// buffers are reused from row to row).
void read_field(const uint8_t* record, const FieldPlace& place, Datum& out);

}  // namespace engine::sql
