// A keyed record file against a simple model (std::map) through many random
// changes, with blocks small enough that data blocks split and empty often
// and the index grows several levels deep.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>

#include "platform/base/errors.h"
#include "platform/paradox/field_codec.h"
#include "platform/paradox/record_file.h"

namespace paradox {
namespace {

class TempFiles {
 public:
  TempFiles() {
    std::random_device rd;
    dir_ = std::filesystem::temp_directory_path() / ("vz_paradox_" + std::to_string(rd()));
    std::filesystem::create_directories(dir_);
  }
  ~TempFiles() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string path(const char* name) const { return (dir_ / name).string(); }

 private:
  std::filesystem::path dir_;
};

// Key: NAAM (A150) then NR (long); one more field of data. 1 KiB blocks hold
// 5 records and 6 index entries, so a few hundred records make a deep tree.
FileHeader wide_key_header() {
  FileHeader h;
  h.file_type = kKeyedData;
  h.block_code = 1;
  h.key_fields = 2;
  h.table_name = "Wide.db";
  auto add = [&](const char* name, uint8_t code, uint8_t size) {
    FieldDesc f;
    f.name = name;
    f.code = code;
    f.size = size;
    h.fields.push_back(f);
  };
  add("NAAM", kAlpha, 150);
  add("NR", kLong, 4);
  add("WAARDE", kLong, 4);
  return h;
}

using Key = std::pair<std::string, int32_t>;

Bytes make_record(const Key& k, int32_t value) {
  Bytes r(158, 0);
  encode_alpha(k.first, r.data(), 150);
  encode_long(k.second, r.data() + 150);
  encode_long(value, r.data() + 154);
  return r;
}

Key key_of(const Bytes& r) { return {decode_alpha(r.data(), 150), decode_long(r.data() + 150)}; }

void expect_same(RecordFile& file, const std::map<Key, int32_t>& model) {
  ASSERT_EQ(file.size(), model.size());
  auto it = model.begin();
  for (Slot s = file.first(); s.valid(); ++it) {
    ASSERT_NE(it, model.end());
    Bytes r = file.read(s);
    ASSERT_EQ(key_of(r), it->first);
    ASSERT_EQ(decode_long(r.data() + 154), it->second);
    if (!file.next(s)) {
      ++it;
      break;
    }
  }
  EXPECT_EQ(it, model.end());
  auto rit = model.rbegin();
  for (Slot s = file.last(); s.valid(); ++rit) {
    ASSERT_NE(rit, model.rend());
    ASSERT_EQ(key_of(file.read(s)), rit->first);
    if (!file.prior(s)) {
      ++rit;
      break;
    }
  }
  EXPECT_EQ(rit, model.rend());
}

TEST(RecordFile, StaysInStepWithAModelThroughRandomChanges) {
  TempFiles tmp;
  auto file = RecordFile::create(tmp.path("Wide.db"), tmp.path("Wide.PX"), wide_key_header(), "Wide.db");
  std::map<Key, int32_t> model;
  std::mt19937 rng(1234);
  int max_levels = 0;
  const char* names[] = {"anna", "bert", "carla", "dirk", "eva", "frank", "greet"};
  for (int step = 0; step < 4000; ++step) {
    const Key k{names[rng() % 7], static_cast<int32_t>(rng() % 120)};
    const int op = rng() % 10;
    Slot found = file->find(make_record(k, 0).data());
    ASSERT_EQ(found.valid(), model.count(k) == 1) << "step " << step;
    if (op < 6) {
      if (model.count(k)) {
        EXPECT_THROW(file->insert(make_record(k, step)), base::DbError);
      } else {
        Slot s = file->insert(make_record(k, step));
        ASSERT_EQ(key_of(file->read(s)), k);
        model[k] = step;
      }
    } else if (op < 8) {
      if (found.valid()) {
        file->erase(found);
        model.erase(k);
      }
    } else if (found.valid()) {
      file->overwrite(found, make_record(k, -step));
      model[k] = -step;
    }
    if (step % 500 == 0) expect_same(*file, model);
    max_levels = std::max(max_levels, file->index_levels());
    if (step == 2000) {
      file->flush();
      file = RecordFile::open(tmp.path("Wide.db"), tmp.path("Wide.PX"), "Wide.db");
      expect_same(*file, model);
    }
  }
  expect_same(*file, model);
  EXPECT_GE(file->header().num_records, 100u);
  EXPECT_GE(max_levels, 3) << "the test is meant to grow a deep index";
  file->flush();
  file = RecordFile::open(tmp.path("Wide.db"), tmp.path("Wide.PX"), "Wide.db");
  expect_same(*file, model);
}

TEST(RecordFile, LowerBoundOnTheFirstKeyFieldFindsTheFirstOfEqualKeys) {
  TempFiles tmp;
  auto file = RecordFile::create(tmp.path("Wide.db"), tmp.path("Wide.PX"), wide_key_header(), "Wide.db");
  // Many records share each name, so equal first fields span several blocks.
  for (int nr = 60; nr >= 1; --nr)
    for (const char* name : {"b", "d", "f"}) file->insert(make_record({name, nr}, nr));
  struct Case {
    const char* probe;
    const char* name;
    int32_t nr;  // 0: no record
  };
  const Case cases[] = {{"a", "b", 1}, {"b", "b", 1}, {"c", "d", 1}, {"d", "d", 1},
                        {"f", "f", 1}, {"g", "", 0},  {"", "b", 1}};
  for (const auto& c : cases) {
    Bytes probe = make_record({c.probe, 0}, 0);
    Slot s = file->lower_bound(probe.data(), 1);
    if (c.nr == 0) {
      EXPECT_FALSE(s.valid()) << c.probe;
      continue;
    }
    ASSERT_TRUE(s.valid()) << c.probe;
    EXPECT_EQ(key_of(file->read(s)), (Key{c.name, c.nr})) << c.probe;
  }
}

// The same search asked again (a range set, then sought, then set again)
// must land where the file says now, after any change in between: through
// this file, dropped, or saved by another program and read in again.
TEST(RecordFile, TheSameSearchAgainFollowsEveryChangeBetweenTheTwo) {
  enum class Change { None, InsertBefore, EraseFound, Overwrite, DiscardInsert, SavedElsewhere };
  struct Case {
    Change change;
    Key expected;  // the first record of "m" after the change
  };
  const Case cases[] = {{Change::None, {"m", 10}},         {Change::InsertBefore, {"m", 5}},
                        {Change::EraseFound, {"m", 11}},   {Change::Overwrite, {"m", 10}},
                        {Change::DiscardInsert, {"m", 10}}, {Change::SavedElsewhere, {"m", 3}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.change));
    TempFiles tmp;
    {
      auto writer = RecordFile::create(tmp.path("Wide.db"), tmp.path("Wide.PX"), wide_key_header(), "Wide.db");
      for (int nr = 10; nr < 40; ++nr)
        for (const char* name : {"a", "m", "z"}) writer->insert(make_record({name, nr}, nr));
      writer->flush();
    }
    auto file = RecordFile::open(tmp.path("Wide.db"), tmp.path("Wide.PX"), "Wide.db");
    const Bytes probe = make_record({"m", 0}, 0);
    Slot s = file->lower_bound(probe.data(), 1);
    ASSERT_TRUE(s.valid());
    ASSERT_EQ(key_of(file->read(s)), (Key{"m", 10}));
    switch (c.change) {
      case Change::None: break;
      case Change::InsertBefore: file->insert(make_record({"m", 5}, 5)); break;
      case Change::EraseFound: file->erase(s); break;
      case Change::Overwrite: file->overwrite(s, make_record({"m", 10}, -1)); break;
      case Change::DiscardInsert:
        file->insert(make_record({"m", 4}, 4));
        ASSERT_EQ(key_of(file->read(file->lower_bound(probe.data(), 1))), (Key{"m", 4}));
        file->discard();
        break;
      case Change::SavedElsewhere: {
        auto other = RecordFile::open(tmp.path("Wide.db"), tmp.path("Wide.PX"), "Wide.db");
        other->insert(make_record({"m", 3}, 3));
        other->flush();
        file->reload();
        break;
      }
    }
    s = file->lower_bound(probe.data(), 1);
    ASSERT_TRUE(s.valid());
    const Bytes r = file->read(s);
    EXPECT_EQ(key_of(r), c.expected);
    if (c.change == Change::Overwrite) EXPECT_EQ(decode_long(r.data() + 154), -1);
    // The search by the whole key agrees.
    EXPECT_EQ(file->find(make_record(c.expected, 0).data()), s);
  }
}

TEST(RecordFile, ASearchReadsTheBlocksOnItsPathNotTheTable) {
  TempFiles tmp;
  {
    auto file = RecordFile::create(tmp.path("Wide.db"), tmp.path("Wide.PX"), wide_key_header(), "Wide.db");
    for (int nr = 0; nr < 600; ++nr)
      for (const char* name : {"a", "m", "z"}) file->insert(make_record({name, nr}, nr));
    file->flush();
  }
  auto file = RecordFile::open(tmp.path("Wide.db"), tmp.path("Wide.PX"), "Wide.db");
  ASSERT_GE(file->index_levels(), 4);
  ASSERT_GE(file->data_blocks(), 300u);
  const uint64_t before = file->disk_reads();
  Bytes probe = make_record({"m", 300}, 0);
  Slot s = file->lower_bound(probe.data(), 2);
  for (int i = 0; i < 10 && s.valid(); ++i) {
    EXPECT_EQ(key_of(file->read(s)), (Key{"m", 300 + i}));
    file->next(s);
  }
  // One block per index level, then the data blocks holding the ten records
  // (blocks hold 5 records and are at least half full after splits).
  EXPECT_LE(file->disk_reads() - before, static_cast<uint64_t>(file->index_levels()) + 6);
}

TEST(RecordFile, EmptiedTableStartsOverAndReusesBlocks) {
  TempFiles tmp;
  auto file = RecordFile::create(tmp.path("Wide.db"), tmp.path("Wide.PX"), wide_key_header(), "Wide.db");
  uint16_t first_round_blocks = 0;
  for (int round = 0; round < 3; ++round) {
    for (int nr = 0; nr < 200; ++nr) file->insert(make_record({"x", nr}, nr));
    if (round == 0) {
      first_round_blocks = file->header().file_blocks;
    } else {
      EXPECT_EQ(file->header().file_blocks, first_round_blocks) << "freed blocks are used again";
    }
    for (Slot s = file->first(); s.valid(); s = file->first()) file->erase(s);
    EXPECT_EQ(file->size(), 0u);
    EXPECT_FALSE(file->first().valid());
    EXPECT_FALSE(file->last().valid());
  }
}

// A walk fetches records by a block hint, one after another: the answer
// must follow the file through every change between two fetches (records
// moved up or down in the block, a block split or emptied, changes dropped),
// never give a record it no longer holds, and find none in a wrong block.
TEST(RecordFile, FindInBlockFollowsTheFileThroughChangesBetweenFetches) {
  TempFiles tmp;
  auto file = RecordFile::create(tmp.path("Wide.db"), tmp.path("Wide.PX"), wide_key_header(), "Wide.db");
  std::map<Key, int32_t> model;
  for (int nr = 0; nr < 40; nr += 2) {
    file->insert(make_record({"k", nr}, nr));
    model[{"k", nr}] = nr;
  }
  file->flush();
  std::mt19937 rng(7);
  auto key_bytes = [](const Key& k) { return make_record(k, 0); };
  for (int round = 0; round < 300; ++round) {
    // A few fetches in key order, as a walk makes them.
    const int start = static_cast<int>(rng() % 40);
    for (int nr = start; nr < std::min(start + 4, 40); ++nr) {
      const Bytes key = key_bytes({"k", nr});
      const Slot where = file->find(key.data());
      Bytes got;
      const Slot hinted = file->find_in_block(where.valid() ? where.block : 1, key.data(), &got);
      ASSERT_EQ(hinted.valid(), model.count({"k", nr}) == 1) << "round " << round << " nr " << nr;
      if (!hinted.valid()) continue;
      EXPECT_EQ(hinted, where);
      EXPECT_EQ(decode_long(got.data() + 154), (model[{"k", nr}]));
      // The same key asked in another block is not there.
      const uint32_t other = where.block == 1 ? 2 : 1;
      if (other <= file->data_blocks()) EXPECT_FALSE(file->find_in_block(other, key.data()).valid());
    }
    // Then one change between the fetches.
    const int nr = static_cast<int>(rng() % 40);
    const Key k{"k", nr};
    switch (rng() % 4) {
      case 0:
        if (!model.count(k)) {
          file->insert(make_record(k, round));
          model[k] = round;
        }
        break;
      case 1:
        if (model.count(k)) {
          file->erase(file->find(key_bytes(k).data()));
          model.erase(k);
        }
        break;
      case 2:
        if (model.count(k)) {
          file->overwrite(file->find(key_bytes(k).data()), make_record(k, -round));
          model[k] = -round;
        }
        break;
      default:
        if (rng() % 2) {
          file->flush();
        } else {
          file->discard();
          model.clear();
          for (Slot s = file->first(); s.valid();) {
            Bytes r = file->read(s);
            model[key_of(r)] = decode_long(r.data() + 154);
            if (!file->next(s)) break;
          }
        }
    }
  }
  expect_same(*file, model);
}

// A number key (NR, an autoincrement) is looked for where it would lie if
// the keys of the block were evenly spread, then searched: every key must be
// found in its block however the keys are spread, and no key that is not
// there.
TEST(RecordFile, FindInBlockFindsEveryNumberKeyHoweverTheKeysAreSpread) {
  FileHeader h;
  h.file_type = kKeyedData;
  h.block_code = 1;
  h.key_fields = 1;
  h.table_name = "Nr.db";
  for (const char* name : {"NR", "WAARDE"}) {
    FieldDesc f;
    f.name = name;
    f.code = kLong;
    f.size = 4;
    h.fields.push_back(f);
  }
  struct Case {
    const char* what;
    std::function<int32_t(int)> key;  // the i-th key, rising
  };
  const std::vector<Case> cases = {
      {"one after another", [](int i) { return i + 1; }},
      {"every third", [](int i) { return 3 * i + 2; }},
      {"bunched with a far one after each bunch", [](int i) { return (i % 10 == 9) ? 100000 * (i + 1) : 100000 * (i / 10 * 10) + i; }},
      {"squares", [](int i) { return i * i; }},
      {"negative and positive", [](int i) { return -2000000 + 97 * i * i; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFiles tmp;
    auto file = RecordFile::create(tmp.path("Nr.db"), tmp.path("Nr.PX"), h, "Nr.db");
    std::set<int32_t> keys;
    for (int i = 0; i < 400; ++i) {
      Bytes r(8, 0);
      encode_long(c.key(i), r.data());
      encode_long(i, r.data() + 4);
      file->insert(r);
      keys.insert(c.key(i));
    }
    ASSERT_EQ(keys.size(), 400u);
    // In no order, so that the place after the last one found is seldom it.
    std::vector<int32_t> probes;
    for (int32_t k : keys)
      for (int32_t probe : {k - 1, k, k + 1}) probes.push_back(probe);
    std::shuffle(probes.begin(), probes.end(), std::mt19937(11));
    for (int32_t probe : probes) {
      Bytes key(4, 0);
      encode_long(probe, key.data());
      const Slot where = file->find(key.data());
      ASSERT_EQ(where.valid(), keys.count(probe) == 1) << probe;
      // Its own block, and (for a key not there) the block the search led to.
      const uint32_t block = where.valid() ? where.block : file->lower_bound(key.data(), 1).block;
      if (block == 0) continue;
      Bytes got;
      const Slot hinted = file->find_in_block(block, key.data(), &got);
      EXPECT_EQ(hinted, where) << probe;
      if (hinted.valid()) EXPECT_EQ(decode_long(got.data()), probe);
    }
  }
}

TEST(RecordFile, DiscardDropsUnsavedChanges) {
  TempFiles tmp;
  auto file = RecordFile::create(tmp.path("Wide.db"), tmp.path("Wide.PX"), wide_key_header(), "Wide.db");
  for (int nr = 0; nr < 30; ++nr) file->insert(make_record({"kept", nr}, nr));
  file->flush();
  for (int nr = 0; nr < 30; ++nr) file->insert(make_record({"dropped", nr}, nr));
  file->discard();
  std::map<Key, int32_t> model;
  for (int nr = 0; nr < 30; ++nr) model[{"kept", nr}] = nr;
  expect_same(*file, model);
}

Bytes file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void put_file_bytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A deep tree of 150 records (a, 0..149), saved; what it holds.
std::map<Key, int32_t> save_deep_tree(const TempFiles& tmp) {
  auto file = RecordFile::create(tmp.path("Wide.db"), tmp.path("Wide.PX"), wide_key_header(), "Wide.db");
  std::map<Key, int32_t> model;
  for (int nr = 149; nr >= 0; --nr) {
    file->insert(make_record({"a", nr}, nr));
    model[{"a", nr}] = nr;
  }
  file->flush();
  return model;
}

// Every key looked up in a damaged copy: each is found as stored, or the
// lookup fails as damage. Returns the error, or "" when all were found.
std::string look_up_all(const TempFiles& tmp, const std::map<Key, int32_t>& model) {
  try {
    auto file = RecordFile::open(tmp.path("Wide.db"), tmp.path("Wide.PX"), "Wide.db");
    for (const auto& [key, value] : model) {
      Slot s = file->find(make_record(key, 0).data());
      if (!s.valid()) return "WRONG: " + key.first + std::to_string(key.second) + " not found";
      Bytes r = file->read(s);
      if (key_of(r) != key || decode_long(r.data() + 154) != value)
        return "WRONG: another record for " + key.first + std::to_string(key.second);
    }
    return "";
  } catch (const base::DbError& e) {
    return e.what();
  }
}

// The root and level count in an index header lead every lookup; damaged,
// they must be reported, not answered from the wrong blocks.
TEST(RecordFile, DamagedIndexRootOrLevelsAreReportedNotAnsweredWrongly) {
  TempFiles tmp;
  const std::map<Key, int32_t> model = save_deep_tree(tmp);
  const Bytes good = file_bytes(tmp.path("Wide.PX"));
  const uint16_t root = static_cast<uint16_t>(good[0x1E] | (good[0x1F] << 8));
  const uint8_t levels = good[0x20];
  const uint16_t blocks = static_cast<uint16_t>(good[0x0C] | (good[0x0D] << 8));
  ASSERT_GE(levels, 3) << "the test needs a deep index";
  struct Case {
    int root;
    int levels;
  };
  std::vector<Case> cases;
  for (int r = 1; r <= blocks + 1; ++r)
    if (r != root) cases.push_back({r, levels});
  for (int l : {1, levels - 1, levels + 1, levels + 2, 17, 255}) cases.push_back({root, l});
  for (const Case& c : cases) {
    Bytes px = good;
    px[0x1E] = static_cast<uint8_t>(c.root);
    px[0x1F] = static_cast<uint8_t>(c.root >> 8);
    px[0x20] = static_cast<uint8_t>(c.levels);
    put_file_bytes(tmp.path("Wide.PX"), px);
    const std::string e = look_up_all(tmp, model);
    EXPECT_TRUE(e.find("out of date") != std::string::npos || e.find("damaged") != std::string::npos)
        << "root " << c.root << ", " << c.levels << " levels: " << (e.empty() ? "all found" : e);
    EXPECT_NE(e.find("Wide.db index"), std::string::npos) << e;
  }
  put_file_bytes(tmp.path("Wide.PX"), good);
  EXPECT_EQ(look_up_all(tmp, model), "");
}

// An index entry whose key was damaged points a search one block off (or
// into another subtree): each key is still found as stored, or the search
// fails as damage. Every entry of every index block gets its NR changed.
TEST(RecordFile, DamagedIndexEntryKeysAreReportedNotAnsweredWrongly) {
  TempFiles tmp;
  const std::map<Key, int32_t> model = save_deep_tree(tmp);
  const Bytes good = file_bytes(tmp.path("Wide.PX"));
  const size_t header = good[2] | (good[3] << 8);
  const size_t blocks = (good.size() - header) / 1024;
  const size_t entry = 154 + 6;
  int damaged = 0;
  for (size_t b = 0; b < blocks; ++b) {
    const size_t at = header + b * 1024;
    const int16_t last = static_cast<int16_t>(good[at + 4] | (good[at + 5] << 8));
    if (last < 0) continue;  // an empty block
    for (size_t e = 0; e <= static_cast<size_t>(last) / entry; ++e) {
      for (uint8_t bit : {uint8_t(0x01), uint8_t(0x08), uint8_t(0x40)}) {
        Bytes px = good;
        px[at + 6 + e * entry + 153] ^= bit;  // the low byte of the entry's NR
        put_file_bytes(tmp.path("Wide.PX"), px);
        const std::string result = look_up_all(tmp, model);
        EXPECT_EQ(result.find("WRONG"), std::string::npos) << "block " << b + 1 << " entry " << e << ": " << result;
        damaged += !result.empty();
      }
    }
  }
  EXPECT_GT(damaged, 0);
}

// A walk over every record meets as many as the header holds; a data block
// whose record count or chain link was damaged makes it fail, and a file
// found damaged takes no change that would be written over the rest.
TEST(RecordFile, AShortWalkFailsAndTheDamagedFileTakesNoChange) {
  TempFiles tmp;
  const std::map<Key, int32_t> model = save_deep_tree(tmp);
  const Bytes good = file_bytes(tmp.path("Wide.db"));
  const size_t header = good[2] | (good[3] << 8);
  const uint16_t first = static_cast<uint16_t>(good[0x0E] | (good[0x0F] << 8));
  const size_t block = header + (first - 1) * 1024u;  // the first block in the chain
  const uint16_t next = static_cast<uint16_t>(good[block] | (good[block + 1] << 8));
  const size_t second = header + (next - 1) * 1024u;
  struct Case {
    const char* what;
    size_t at;
    Bytes bytes;
  };
  const int16_t last = static_cast<int16_t>(good[block + 4] | (good[block + 5] << 8));
  const int16_t one_fewer = static_cast<int16_t>(last - 158);
  const Case cases[] = {
      {"the first block's next link zeroed", block, {0, 0}},
      {"the second block's previous link zeroed", second + 2, {0, 0}},
      {"the first block counting a record fewer", block + 4,
       {static_cast<uint8_t>(one_fewer), static_cast<uint8_t>(one_fewer >> 8)}},
  };
  for (const Case& c : cases) {
    Bytes db = good;
    std::copy(c.bytes.begin(), c.bytes.end(), db.begin() + static_cast<std::ptrdiff_t>(c.at));
    put_file_bytes(tmp.path("Wide.db"), db);
    auto file = RecordFile::open(tmp.path("Wide.db"), tmp.path("Wide.PX"), "Wide.db");
    for (bool forward : {true, false}) {
      std::string error;
      size_t seen = 0;
      try {
        for (Slot s = forward ? file->first() : file->last(); s.valid(); ++seen)
          if (!(forward ? file->next(s) : file->prior(s))) break;
      } catch (const base::DbError& e) {
        error = e.what();
      }
      EXPECT_NE(error.find("Wide.db"), std::string::npos)
          << c.what << (forward ? ", forward" : ", backward") << ": " << seen + 1 << " records, no error";
    }
    EXPECT_THROW(file->insert(make_record({"b", 1}, 1)), base::DbError) << c.what;
  }
}


// Two records of one block swapped in the file: every walk over them, the
// first and each one after, forward and backward, and after the file is read
// again, reports the damage instead of giving the records out of order.
TEST(RecordFile, RecordsOutOfOrderInABlockAreReportedAtEveryWalk) {
  TempFiles tmp;
  save_deep_tree(tmp);
  Bytes db = file_bytes(tmp.path("Wide.db"));
  const size_t header = db[2] | (db[3] << 8);
  const uint16_t first = static_cast<uint16_t>(db[0x0E] | (db[0x0F] << 8));
  const size_t records = header + (first - 1) * 1024u + 6;  // the first block's records
  std::swap_ranges(db.begin() + static_cast<std::ptrdiff_t>(records + 158),
                   db.begin() + static_cast<std::ptrdiff_t>(records + 2 * 158),
                   db.begin() + static_cast<std::ptrdiff_t>(records + 2 * 158));
  put_file_bytes(tmp.path("Wide.db"), db);
  auto file = RecordFile::open(tmp.path("Wide.db"), tmp.path("Wide.PX"), "Wide.db");
  auto walk = [&](bool forward) {
    try {
      for (Slot s = forward ? file->first() : file->last(); s.valid();)
        if (!(forward ? file->next(s) : file->prior(s))) break;
    } catch (const base::DbError& e) {
      return std::string(e.what());
    }
    return std::string();
  };
  for (int round = 0; round < 3; ++round) {
    if (round == 2) file->reload();
    for (bool forward : {true, false})
      EXPECT_NE(walk(forward).find("out of key order"), std::string::npos)
          << "walk " << round << (forward ? " forward" : " backward");
  }
}


// A count in the index changed on disk by another program after searches
// went through that block: once the file is read again, the next search
// checks the block anew and reports the damage.
TEST(RecordFile, AnIndexCountChangedOnDiskIsCaughtAfterTheFileIsReadAgain) {
  TempFiles tmp;
  const std::map<Key, int32_t> model = save_deep_tree(tmp);
  auto file = RecordFile::open(tmp.path("Wide.db"), tmp.path("Wide.PX"), "Wide.db");
  for (const auto& [key, value] : model) ASSERT_TRUE(file->find(make_record(key, 0).data()).valid());
  Bytes px = file_bytes(tmp.path("Wide.PX"));
  const size_t header = px[2] | (px[3] << 8);
  const uint16_t root = static_cast<uint16_t>(px[0x1E] | (px[0x1F] << 8));
  const size_t count_at = header + (root - 1) * 1024u + 6 + 154 + 2;  // the root's first entry's count
  px[count_at] = static_cast<uint8_t>(px[count_at] + 1);
  put_file_bytes(tmp.path("Wide.PX"), px);
  file->reload();
  std::string error;
  try {
    file->find(make_record(model.begin()->first, 0).data());
  } catch (const base::DbError& e) {
    error = e.what();
  }
  EXPECT_NE(error.find("index out of date"), std::string::npos) << error;
}

}  // namespace
}  // namespace paradox

namespace paradox {
namespace {

// The opening reads the header and the first block at once. Whatever the
// header's size and the block size, the records read after an opening are
// those on disk: a header longer than 2 KiB (many fields) moves the first
// block, and a block larger than what the opening read is read on its own.
// Each file is opened twice, so that the second opening reads into blocks
// the first one's cache held.
TEST(RecordFile, RecordsReadRightAfterTheOpeningWhateverTheHeaderAndBlockSize) {
  struct Case {
    int extra_fields;
    uint8_t block_code;
  };
  const Case cases[] = {{0, 1}, {0, 2}, {0, 4}, {0, 16}, {80, 1}, {80, 4}, {200, 4}, {200, 16}};
  int32_t base = 0;
  for (const Case& c : cases) {
    // Other values in every file: blocks of the files closed before are
    // read into again, and must never show what they held.
    base += 1000;
    SCOPED_TRACE("extra fields " + std::to_string(c.extra_fields) + ", block code " + std::to_string(c.block_code));
    TempFiles tmp;
    FileHeader h = wide_key_header();
    h.block_code = c.block_code;
    for (int i = 0; i < c.extra_fields; ++i) {
      FieldDesc f;
      f.name = "VELD_MET_EEN_LANGE_NAAM_" + std::to_string(i);
      f.name.resize(std::min<size_t>(f.name.size(), 25));
      f.code = kShort;
      f.size = 2;
      h.fields.push_back(f);
    }
    const size_t record_size = 158 + 2 * static_cast<size_t>(c.extra_fields);
    std::map<Key, int32_t> model;
    {
      auto file = RecordFile::create(tmp.path("Wide.db"), tmp.path("Wide.PX"), h, "Wide.db");
      for (int32_t i = 0; i < 40; ++i) {
        Bytes r = make_record({"naam", i}, base + i);
        r.resize(record_size, 0);
        file->insert(r);
        model[{"naam", i}] = base + i;
      }
      file->flush();
    }
    for (int opening = 0; opening < 2; ++opening) {
      auto file = RecordFile::open(tmp.path("Wide.db"), tmp.path("Wide.PX"), "Wide.db");
      if (c.extra_fields >= 200) EXPECT_GT(file->header().header_size, 0x800);
      expect_same(*file, model);
    }
  }
}

}  // namespace
}  // namespace paradox
