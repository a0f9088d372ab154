#include "tests/native/pxlib_peer/peer_render.h"

#include <cstdio>

#include "tests/native/pxlib_peer/pxlib_c.h"

namespace pxpeer {
namespace {

const char kNull[] = "<null>";

std::string number(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

std::string bytes_hex(const std::string& s) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out = "0x";
  for (unsigned char c : s) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

}  // namespace

std::string render_px(const PxCell& cell, const PxField& field) {
  if (cell.null) return kNull;
  switch (field.type) {
    case pxfShort:
    case pxfLong:
    case pxfAutoInc:
    case pxfDate:
    case pxfTime:
      return std::to_string(cell.lval);
    case pxfLogical:
      return cell.lval ? "T" : "F";
    case pxfCurrency:
    case pxfNumber:
    case pxfTimestamp:
      return number(cell.dval);
    case pxfAlpha:
      return cell.str;
    default:
      return bytes_hex(cell.str);
  }
}

std::string render_engine(const engine::Value& value, const engine::FieldDef& field) {
  if (value.is_null()) return kNull;
  if (value.is_int()) return std::to_string(value.as_int());
  if (value.is_bool()) return value.as_bool() ? "T" : "F";
  if (value.is_float()) return number(value.as_float());
  if (value.is_text()) return value.as_text();
  const engine::Value::Raw& raw = value.as_raw();
  return bytes_hex(std::string(raw.begin(), raw.end()));
}

std::vector<std::string> render_px_row(const std::vector<PxCell>& row, const std::vector<PxField>& fields) {
  std::vector<std::string> out;
  for (size_t i = 0; i < row.size(); ++i) out.push_back(render_px(row[i], fields[i]));
  return out;
}

std::vector<std::string> render_engine_row(const engine::Record& record) {
  std::vector<std::string> out;
  const engine::TableSchema& schema = record.schema();
  for (size_t i = 0; i < schema.fields.size(); ++i) {
    out.push_back(render_engine(record.get(static_cast<int>(i)), schema.fields[i]));
  }
  return out;
}

std::string join(const std::vector<std::string>& cells) {
  std::string line;
  for (size_t i = 0; i < cells.size(); ++i) {
    if (i) line += '|';
    line += cells[i];
  }
  return line;
}

}  // namespace pxpeer
