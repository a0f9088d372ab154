#include "tests/native/pxlib_peer/pxlib_table.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "tests/native/pxlib_peer/pxlib_c.h"

namespace pxpeer {
namespace {

// pxlib reports errors through a callback; the last message is kept so the
// failing call can throw it.
struct ErrorSink {
  std::string message;
};

void on_error(pxdoc_t*, int type, const char* msg, void* data) {
  if (type == PX_Warning) return;
  static_cast<ErrorSink*>(data)->message = msg ? msg : "unknown pxlib error";
}
void* px_alloc(pxdoc_t*, size_t size, const char*) { return std::calloc(1, size ? size : 1); }
void* px_realloc(pxdoc_t*, void* mem, size_t size, const char*) { return std::realloc(mem, size); }
void px_free(pxdoc_t*, void* mem) { std::free(mem); }

class Doc {
 public:
  Doc() {
    static bool booted = (PX_boot(), true);
    (void)booted;
    doc_ = PX_new3(on_error, px_alloc, px_realloc, px_free, &errors_);
    if (!doc_) throw PxError("pxlib: PX_new3 failed");
  }
  ~Doc() {
    if (open_) PX_close(doc_);
    PX_delete(doc_);
  }
  Doc(const Doc&) = delete;
  Doc& operator=(const Doc&) = delete;

  pxdoc_t* get() { return doc_; }
  void opened() { open_ = true; }
  void closed() { open_ = false; }
  [[noreturn]] void fail(const std::string& what) {
    throw PxError("pxlib: " + what + ": " + (errors_.message.empty() ? "failed" : errors_.message));
  }

 private:
  pxdoc_t* doc_ = nullptr;
  ErrorSink errors_;
  bool open_ = false;
};

// pxlib keeps the descriptors it is given, so they are allocated its way.
pxfield_t* make_fields(const std::vector<PxField>& fields) {
  auto* out = static_cast<pxfield_t*>(std::calloc(fields.size(), sizeof(pxfield_t)));
  for (size_t i = 0; i < fields.size(); ++i) {
    out[i].px_fname = strdup(fields[i].name.c_str());
    out[i].px_ftype = static_cast<char>(fields[i].type);
    out[i].px_flen = fields[i].size;
    out[i].px_fdc = fields[i].decimals;
  }
  return out;
}

bool is_long_kind(int type) {
  return type == pxfShort || type == pxfLong || type == pxfDate || type == pxfTime || type == pxfLogical ||
         type == pxfAutoInc;
}
bool is_double_kind(int type) { return type == pxfCurrency || type == pxfNumber || type == pxfTimestamp; }

void decode(pxdoc_t* doc, const PxField& f, char* at, int width, PxCell& cell) {
  switch (f.type) {
    case pxfShort: {
      short v = 0;
      PX_get_data_short(doc, at, width, &v);
      cell.lval = v;
      break;
    }
    case pxfLogical: {
      char v = 0;
      PX_get_data_byte(doc, at, width, &v);
      cell.lval = v;
      break;
    }
    case pxfLong:
    case pxfAutoInc:
    case pxfDate:
    case pxfTime:
      PX_get_data_long(doc, at, width, &cell.lval);
      break;
    case pxfCurrency:
    case pxfNumber:
    case pxfTimestamp:
      PX_get_data_double(doc, at, width, &cell.dval);
      break;
    case pxfAlpha: {
      char* text = nullptr;
      if (PX_get_data_alpha(doc, at, width, &text) > 0 && text) cell.str = text;
      break;
    }
    default:  // bytes, BCD and blob references: the bytes as stored
      cell.str.assign(at, static_cast<size_t>(width));
      break;
  }
}

}  // namespace

PxTable read_with_pxlib(const std::string& path) {
  Doc doc;
  if (PX_open_file(doc.get(), path.c_str()) < 0) doc.fail("cannot open " + path);
  doc.opened();
  pxhead_t* head = doc.get()->px_head;
  PxTable table;
  table.block_kib = head->px_maxtablesize;
  table.file_type = head->px_filetype;
  table.file_version = head->px_fileversion;
  table.key_fields = head->px_primarykeyfields;
  table.code_page = head->px_doscodepage;
  int nfields = PX_get_num_fields(doc.get());
  for (int i = 0; i < nfields; ++i) {
    pxfield_t* f = PX_get_field(doc.get(), i);
    table.fields.push_back(
        {f->px_fname ? f->px_fname : "", static_cast<unsigned char>(f->px_ftype), f->px_flen, f->px_fdc});
  }
  std::vector<int> offsets;
  int record_size = 0;
  for (const PxField& f : table.fields) {
    offsets.push_back(record_size);
    record_size += f.type == pxfBCD ? 17 : f.size;
  }
  // Records are read raw and decoded field by field with pxlib's converters:
  // its record retrieval reports blank long and double fields as values and
  // cannot read BCD. A field of zero bytes is blank in every Paradox type.
  std::vector<char> buffer(static_cast<size_t>(std::max(record_size, PX_get_recordsize(doc.get()))) + 16);
  int nrecords = PX_get_num_records(doc.get());
  for (int r = 0; r < nrecords; ++r) {
    if (!PX_get_record(doc.get(), r, buffer.data()))
      doc.fail("cannot read record " + std::to_string(r) + " of " + path);
    std::vector<PxCell> row;
    for (size_t i = 0; i < table.fields.size(); ++i) {
      const PxField& f = table.fields[i];
      char* at = buffer.data() + offsets[i];
      int width = f.type == pxfBCD ? 17 : f.size;
      PxCell cell;
      cell.null = std::all_of(at, at + width, [](char c) { return c == 0; });
      if (!cell.null) decode(doc.get(), f, at, width, cell);
      row.push_back(std::move(cell));
    }
    table.rows.push_back(std::move(row));
  }
  return table;
}

void write_with_pxlib(const std::string& path, const std::vector<PxField>& fields,
                      const std::vector<std::vector<PxCell>>& rows, int block_kib, int key_fields,
                      const std::string& index_path, int file_version) {
  Doc doc;
  int type = key_fields > 0 ? pxfFileTypIndexDB : pxfFileTypNonIndexDB;
  if (PX_create_file(doc.get(), make_fields(fields), static_cast<int>(fields.size()), path.c_str(), type) < 0) {
    doc.fail("cannot create " + path);
  }
  doc.opened();
  // pxlib takes the block size from its header until the first block is made.
  doc.get()->px_head->px_maxtablesize = block_kib;
  doc.get()->px_head->px_fileversion = file_version;
  if (key_fields > 0) PX_set_value(doc.get(), "numprimkeys", static_cast<float>(key_fields));
  for (size_t r = 0; r < rows.size(); ++r) {
    std::vector<pxval_t> cells(fields.size());
    std::vector<pxval_t*> pointers(fields.size());
    for (size_t i = 0; i < fields.size(); ++i) {
      const PxCell& c = rows[r][i];
      pxval_t& v = cells[i];
      std::memset(&v, 0, sizeof v);
      v.type = fields[i].type;
      v.isnull = c.null ? 1 : 0;
      if (is_long_kind(v.type)) {
        v.value.lval = c.lval;
      } else if (is_double_kind(v.type)) {
        v.value.dval = c.dval;
      } else {
        v.value.str.val = const_cast<char*>(c.str.c_str());
        v.value.str.len = static_cast<int>(c.str.size());
      }
      pointers[i] = &v;
    }
    if (PX_insert_record(doc.get(), pointers.data()) < 0) doc.fail("cannot insert record " + std::to_string(r));
  }
  if (key_fields > 0) {
    Doc index;
    std::vector<PxField> key(fields.begin(), fields.begin() + key_fields);
    if (PX_create_file(index.get(), make_fields(key), key_fields, index_path.c_str(), pxfFileTypPrimIndex) < 0) {
      index.fail("cannot create " + index_path);
    }
    index.opened();
    if (PX_write_primary_index(doc.get(), index.get()) < 0) index.fail("cannot write " + index_path);
  }
}

}  // namespace pxpeer
