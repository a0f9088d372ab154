// pxlib reads the committed fixture files as holding the values they were
// made from: our encoding of every field type agrees with pxlib's.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>

#include "tests/native/fixtures/fixture_tables.h"
#include "tests/native/pxlib_peer/peer_render.h"
#include "tests/native/pxlib_peer/pxlib_table.h"

namespace pxpeer {
namespace {

namespace fs = std::filesystem;

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

fs::path committed_db(const std::string& table) {
  for (const auto& entry : fs::directory_iterator(VZ_FIXTURE_DIR)) {
    if (lower(entry.path().filename().string()) == lower(table) + ".db") return entry.path();
  }
  return {};
}

TEST(FixturesInPxlib, EveryFieldTypeReadsAsWritten) {
  for (const fixtures::FixtureTable& t : fixtures::fixture_tables()) {
    SCOPED_TRACE(t.name);
    fs::path file = committed_db(t.name);
    ASSERT_FALSE(file.empty()) << "no committed " << t.name << ".db";
    PxTable px = read_with_pxlib(file.string());
    ASSERT_EQ(px.fields.size(), t.schema.fields.size());
    for (size_t f = 0; f < px.fields.size(); ++f) {
      EXPECT_EQ(px.fields[f].name, t.schema.fields[f].name);
      EXPECT_EQ(px.fields[f].type, static_cast<int>(t.schema.fields[f].type));
    }
    // One block each, so pxlib's file order is the primary order.
    ASSERT_EQ(px.rows.size(), t.rows.size());
    for (size_t r = 0; r < t.rows.size(); ++r) {
      for (size_t f = 0; f < t.rows[r].size(); ++f) {
        EXPECT_EQ(render_px(px.rows[r][f], px.fields[f]), render_engine(t.rows[r][f], t.schema.fields[f]))
            << "record " << r << " field " << px.fields[f].name;
      }
    }
  }
}

}  // namespace
}  // namespace pxpeer
