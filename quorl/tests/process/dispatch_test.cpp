// Runs the quorl executable with a controlled environment and working folder
// and checks its exit code and both output streams.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "quorl/src/hash_table.hpp"
#include "quorl_core/src/fileio.hpp"
#include "quorl_engine/src/snapshot/snapmask.hpp"
#include "tests/support/run_process.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
namespace ht = quorl::hash_table;
using quorl::test::Args;
using quorl::test::Env;
using quorl::test::Outcome;
using quorl::test::read_file;
using quorl::test::TempDir;
using quorl::test::write_file;

class Quorl : public testing::Test {
 protected:
  Outcome quorl(const Args& args, const Env& env = {}) { return ::quorl::test::run(QUORL_EXE, args, env, dir_.path); }
  TempDir dir_{"quorl-dispatch"};
};

const std::string kBanner =
    "quorl (vesk port) core 0.1.0 hash-selftest c21d92265d7e4f3a\n"
    "no game simulation is ported yet; see VESK_PORT.md\n";

TEST_F(Quorl, Banner) {
  for (const Args& args : {Args{}, Args{"selftest"}}) {
    Outcome o = quorl(args);
    EXPECT_EQ(o.exit_code, 0);
    EXPECT_EQ(o.out, kBanner);
    EXPECT_EQ(o.err, "");
  }
  Outcome guarded = quorl({}, {"QUORL_GUARD_ALLOC=abc"});
  EXPECT_EQ(guarded.exit_code, 0);
  EXPECT_EQ(guarded.out, kBanner);
}

TEST_F(Quorl, CommandLineOutcomes) {
  struct Case {
    Args args;
    int code;
    std::string err;
  };
  const Case cases[] = {
      {{"frobnicate", "x"},
       2,
       "quorl: unknown command frobnicate (selftest | hashlog | golden | diff | view-golden)\n"},
      {{"--iso=D"}, 2, "quorl: unknown command --iso=D (selftest | hashlog | golden | diff | view-golden)\n"},
      {{"play", "--engine", "legacy"},
       2,
       "quorl: --engine legacy was removed with the vs_match model (consolidation step 19); the engine is the only "
       "game loop\n"},
      {{"play", "--engine"}, 2, "quorl: play is not available in this build yet\n"},
      {{"golden", "--iso", "D"}, 2, "quorl: golden is not available in this build yet\n"},
      {{"spectate", "--iso", "D"}, 2, "quorl: play is not available in this build yet\n"},
      {{"cosmetics"}, 2, "quorl: cosmetics is not available in this build yet\n"},
      {{"golden", "--write-snapmask"}, 2, "quorl: golden is not available in this build yet\n"},
      {{"play", "--codes", "x"}, 2, "quorl: gameplay codes are not available in this build yet\n"},
      {{"play", "--iso\xff"}, 2, "quorl: argument 2 is not valid UTF-8: \"--iso\xEF\xBF\xBD\"\n"},
  };
  for (const Case& c : cases) {
    Outcome o = quorl(c.args);
    EXPECT_EQ(o.exit_code, c.code) << c.args[0];
    EXPECT_EQ(o.err, c.err) << c.args[0];
    EXPECT_EQ(o.out, "") << c.args[0];
  }
}

TEST_F(Quorl, CodesFromTheEnvironment) {
  Outcome o = quorl({}, {"QUORL_CODES=speed"});
  EXPECT_EQ(o.exit_code, 2);
  EXPECT_EQ(o.err, "quorl: gameplay codes are not available in this build yet\n");
  EXPECT_EQ(o.out, "");
  Outcome empty = quorl({}, {"QUORL_CODES="});
  EXPECT_EQ(empty.exit_code, 0);
  EXPECT_EQ(empty.out, kBanner);
}

TEST_F(Quorl, VersionFileBesideTheExecutable) {
  fs::path exe = dir_.path / "bin" / "quorl";
  fs::create_directories(exe.parent_path());
  fs::copy_file(QUORL_EXE, exe);
  struct Case {
    std::optional<std::string> file;
    std::string line;
  };
  const Case cases[] = {
      {std::nullopt, "quorl (vesk) 0.1.0 development build\n"},
      {"1.2\r\nnext\n", "quorl (vesk) 0.1.0 1.2\n"},
      {"\n1.2\n", "quorl (vesk) 0.1.0 \n"},
      {"", "quorl (vesk) 0.1.0 development build\n"},
  };
  for (const Case& c : cases) {
    fs::remove(exe.parent_path() / "version.txt");
    if (c.file) write_file(exe.parent_path() / "version.txt", *c.file);
    Outcome o = ::quorl::test::run(exe.string(), {"version"}, {}, dir_.path);
    EXPECT_EQ(o.exit_code, 0);
    EXPECT_EQ(o.out, c.line);
    EXPECT_EQ(o.err, "");
  }
}

TEST_F(Quorl, WriteSnapmaskBesideTheExecutable) {
  fs::path exe = dir_.path / "bin" / "quorl";
  fs::create_directories(exe.parent_path());
  fs::copy_file(QUORL_EXE, exe);
  auto image = quorl::fileio::read_file(exe.string());
  ASSERT_TRUE(image);
  auto spans = quorl_engine::snapshot::snapmask::game_spans(*image);
  ASSERT_TRUE(spans);
  EXPECT_FALSE(spans->empty());
  Outcome o = ::quorl::test::run(exe.string(), {"--write-snapmask"}, {}, dir_.path);
  EXPECT_EQ(o.exit_code, 0);
  EXPECT_EQ(o.out, fmt::format("snapmask: {} game spans written\n", spans->size()));
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(read_file(exe.parent_path() / "quorl.snapmask"),
            quorl_engine::snapshot::snapmask::mask_file_bytes(image->size(), *spans));
}

// The launcher's form: the notes and the mapped command land in the log file
// beside the run, and the mapped command goes through the ordinary dispatch.
TEST_F(Quorl, LauncherFormRunsTheMappedCommand) {
  struct Case {
    Args args;
    Env env;
    int code;
    std::string log_file;
    std::string log;
  };
  const Case cases[] = {
      {{"--iso", "D.iso", "--hidden", "--fps", "144"},
       {},
       2,
       "quorl_port.log",
       "launcher-compat: --fps 144 -> fps cap 144\n"
       "launcher-compat: quorl play --iso D.iso --headless\n"
       "quorl: play is not available in this build yet\n"},
      {{"play", "--iso", "D.iso", "--launcher-compat", "--card-dir", (dir_.path / "Cards").string()},
       {},
       2,
       "quorl_port.log",
       "launcher-compat: card " + (dir_.path / "Cards").string() + " -> " + (dir_.path / "VeskPort").string() +
           "\nlauncher-compat: card-import: no card at " + (dir_.path / "Cards").string() +
           " to import\nlauncher-compat: quorl play --iso D.iso\nquorl: play is not available in this build yet\n"},
      {{"--iso", "D.iso", "--mod-gci", "X", "--lobby-direct", "bad"},
       {},
       3,
       "quorl_port.log",
       "launcher-compat: not supported by the Vesk engine yet: --mod-gci X, --lobby-direct (invalid code)\n"},
      // A variable the user set wins over the launcher's.
      {{"--iso", "D.iso", "--log-file", "theirs.log"},
       {"QUORL_LOG_FILE=mine.log"},
       2,
       "mine.log",
       "launcher-compat: quorl play --iso D.iso\nquorl: play is not available in this build yet\n"},
      {{"--settings-window", "--settings-tab", "audio", "--iso", "D.iso"},
       {},
       2,
       "quorl_settings.log",
       "launcher-compat: quorl launcher-settings-window --settings-tab audio\n"
       "quorl: launcher-settings-window is not available in this build yet\n"},
  };
  for (const Case& c : cases) {
    for (const char* f : {"quorl_port.log", "quorl_settings.log", "mine.log", "theirs.log"}) fs::remove(dir_.path / f);
    Outcome o = quorl(c.args, c.env);
    EXPECT_EQ(o.exit_code, c.code) << c.args[0];
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(read_file(dir_.path / c.log_file), c.log) << c.log_file;
    for (const char* f : {"quorl_port.log", "quorl_settings.log", "mine.log", "theirs.log"}) {
      if (f != c.log_file) EXPECT_FALSE(fs::exists(dir_.path / f)) << f;
    }
  }
}

// A table as the golden run writes it: every hash follows from its words.
std::string golden_table(std::uint32_t rows) {
  std::string t(ht::header);
  for (std::uint32_t f = 0; f < rows; ++f) {
    std::array<ht::Slot, 12> slots{};
    ht::HashWords w{0, 0x1234 + f, f, 0xFFFF0000u | f};
    for (std::uint32_t k = 0; k < 12; ++k) {
      slots[k] = {1, 0xA0000000u + f * 16 + k};
      w[4 + k] = slots[k].value;
    }
    w[0] = ht::recompute_hash(w[1], slots, w[2], w[3]);
    t += ht::format_row(f + 100, w);
  }
  return t;
}

TEST_F(Quorl, HashlogRoundTrip) {
  std::string table = golden_table(3);
  write_file(dir_.path / "golden.csv", table);
  Outcome o = quorl({"hashlog", "--words", "golden.csv", "--out", "cand.csv"});
  EXPECT_EQ(o.exit_code, 0);
  EXPECT_EQ(o.err, "quorl: wrote 3 frames to cand.csv (word replay, not a simulation)\n");
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(read_file(dir_.path / "cand.csv"), table);
}

TEST_F(Quorl, HashlogFrameLimit) {
  std::string table = golden_table(3);
  write_file(dir_.path / "golden.csv", table);
  struct Case {
    std::string frames;
    int written;
  };
  const Case cases[] = {{"0", 0}, {"5", 3}, {"+2", 2}, {"-1", 3}, {"x", 3}};
  for (const Case& c : cases) {
    Outcome o = quorl({"hashlog", "--frames", c.frames, "--words", "golden.csv", "--out", "cand.csv"});
    EXPECT_EQ(o.exit_code, 0) << c.frames;
    EXPECT_EQ(o.err, fmt::format("quorl: wrote {} frames to cand.csv (word replay, not a simulation)\n", c.written));
    std::string out = read_file(dir_.path / "cand.csv");
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), c.written + 1) << c.frames;
    EXPECT_TRUE(table.starts_with(out)) << c.frames;
  }
}

TEST_F(Quorl, HashlogRefusals) {
  write_file(dir_.path / "golden.csv", golden_table(2));
  write_file(dir_.path / "garbage.csv", "hello\n");
  const std::string usage = "usage: quorl hashlog --words GOLDEN.csv --out CANDIDATE.csv [--frames N]\n";
  struct Case {
    Args args;
    int code;
    std::string err;
  };
  const Case cases[] = {
      {{"hashlog", "--words", "golden.csv"}, 2, usage},
      {{"hashlog", "--out", "cand.csv", "--words"}, 2, usage},
      {{"hashlog", "--words", "missing.csv", "--out", "cand.csv"},
       2,
       "quorl: missing.csv: No such file or directory\n"},
      {{"hashlog", "--words", "garbage.csv", "--out", "cand.csv"}, 2, "quorl: garbage.csv: not an NHV1 CSV\n"},
      {{"hashlog", "--words", "golden.csv", "--out", "no/such/dir.csv"},
       1,
       "quorl: no/such/dir.csv: No such file or directory\n"},
      {{"hashlog", "--words", "golden.csv", "--out", "/dev/full"}, 1, "quorl: /dev/full: No space left on device\n"},
  };
  for (const Case& c : cases) {
    Outcome o = quorl(c.args);
    EXPECT_EQ(o.exit_code, c.code) << c.args.back();
    EXPECT_EQ(o.err, c.err);
    EXPECT_EQ(o.out, "");
  }
  EXPECT_FALSE(fs::exists(dir_.path / "cand.csv"));  // refused before anything was created
}

}  // namespace
