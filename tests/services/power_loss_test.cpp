// The save pair and the whole-file write when the power goes, not only the process: at every
// step, with every change not yet made durable by its flush kept or lost in any combination,
// recovery gives the old pair or the new one, whole, and a save that said it was made is
// never lost; a flush that fails is a failed save, never one applied later.
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "services/files.h"
#include "services/whole_file.h"
#include "support/power_loss_files.h"

namespace qm {
namespace power_loss_rows {

using test::PowerLossFiles;
using Disk = PowerLossFiles::Disk;

const FileSet kPair{"d", {"savegame.001", "robostat.001"}};

std::string orb_table(int dead_room) {
  std::string table("\xFD\x00\x00\x00\x00\xD8\x00", 7);
  table += std::string(216, '\0');
  if (dead_room) table[7 + 2 * (dead_room - 1)] = 9;
  return table;
}

const Disk kOld = {{"d/savegame.001", "37\r\n207\r\n123\r\n2\r\n3\r\n1\r\n2\r\n84\r\n"},
                   {"d/robostat.001", orb_table(12)}};
const Disk kNew = {{"d/savegame.001", "55\r\n70\r\n75\r\n1\r\n1\r\n1\r\n1\r\n123\r\n"},
                   {"d/robostat.001", orb_table(99)}};

// Where a save can start from: an earlier pair, or none.
const Disk kStarts[] = {kOld, {}};

// A way of saving: the set, what it writes, and the files it leaves when made.
struct Shape {
  const char* name;
  FileSet set;
  std::function<void(Files&, const FileSet&)> write;
  Disk made;
  bool fresh_folder = false;  // its folder is made by the save, as the game's first save does
};

void write_pair(Files& files, const FileSet& set) {
  IntArray robostat(1, 108);
  robostat.at(99) = 9;
  files.open_file(set.path("savegame.001"), 1, FileMode::Output);
  for (float field : {55.0f, 70.0f, 75.0f, 1.0f, 1.0f, 1.0f, 1.0f, 123.0f})
    files.write_numbers_line(1, field);
  files.close_file(1);
  files.save_memory_image(set.path("robostat.001"), robostat, 216);
}

Disk in_folder(const std::string& folder, const Disk& disk) {
  Disk moved;
  for (const auto& [name, bytes] : disk) moved[folder + name.substr(name.find('/'))] = bytes;
  return moved;
}

const Shape kShapes[] = {
    {"the pair", kPair, write_pair, kNew},
    {"the pair into a folder not made yet", FileSet{"fresh/saves", kPair.names}, write_pair,
     in_folder("fresh/saves", kNew), true},
    {"the pair with its text file written twice", kPair,
     [](Files& files, const FileSet& set) {
       files.open_file(set.path("savegame.001"), 1, FileMode::Output);
       files.write_numbers_line(1, 1.0f);
       files.close_file(1);
       write_pair(files, set);
     },
     kNew},
    {"a set of one file",
     FileSet{"d", {"savegame.001"}},
     [](Files& files, const FileSet& set) {
       files.open_file(set.path("savegame.001"), 1, FileMode::Output);
       files.write_numbers_line(1, 7.0f);
       files.close_file(1);
     },
     {{"d/savegame.001", "7\r\n"}}},
};

// A save as the game makes it; false when it raised its failure.
bool save(HostFiles& host, const Shape& shape = kShapes[0]) {
  Files files(host);
  try {
    if (shape.fresh_folder) files.make_folders(shape.set.directory, ErrorSite::SaveGame);
    files.begin_staged_writes(shape.set);
    shape.write(files, shape.set);
    files.commit_staged_writes();
    return true;
  } catch (const RunTimeError&) {
    try {
      files.close_all();
    } catch (const RunTimeError&) {
    }
    return false;
  }
}

// What the program sees after the next start has recovered the set on image.
Disk recovered(const Disk& image, const FileSet& set = kPair) {
  PowerLossFiles host(image);
  Files files(host);
  EXPECT_NO_THROW(files.lock_file_set(set, true)) << "recovery failed";
  files.unlock_file_set();
  return host.live();
}

// The recovery of image when the power goes at each of its steps, and after its end: every
// disk these cuts leave recovers to what the whole recovery gave. The disk, not only what the
// program sees: a recovery that is not durable shows here.
Disk settled(const Disk& image, const FileSet& set, std::map<Disk, Disk>& memo) {
  if (const auto found = memo.find(image); found != memo.end()) return found->second;
  PowerLossFiles whole(image);
  {
    Files files(whole);
    EXPECT_NO_THROW(files.lock_file_set(set, true)) << "recovery failed";
    files.unlock_file_set();
  }
  const Disk result = whole.live();
  const int steps = whole.steps();
  for (int cut = 0; cut <= steps; ++cut) {
    PowerLossFiles host(image);
    if (cut < steps) host.cut_after(cut);
    try {
      Files files(host);
      files.lock_file_set(set, true);
      files.unlock_file_set();
    } catch (const RunTimeError&) {
    }
    for (const Disk& left : host.crash_images()) {
      EXPECT_EQ(recovered(left, set), result)
          << "recovery cut after step " << cut << " of " << steps << " gave another set";
    }
  }
  memo[image] = result;
  return result;
}

std::string show(const Disk& disk) {
  std::string text;
  for (const auto& [name, bytes] : disk)
    text += " " + name + " (" + std::to_string(bytes.size()) + " bytes)";
  return text.empty() ? " nothing" : text;
}

// Every image of host's disk after a cut, settled: what the start settles to or the new
// set, and the new set when the save said it was made.
void expect_old_or_new(const PowerLossFiles& host, const Disk& start, bool saved, int& old_pairs,
                       int& new_pairs, const Shape& shape = kShapes[0]) {
  std::map<Disk, Disk> memo;
  const Disk old = settled(start, shape.set, memo);
  for (const Disk& image : host.crash_images()) {
    const Disk after = settled(image, shape.set, memo);
    if (after == old && !saved) {
      ++old_pairs;
    } else {
      EXPECT_EQ(after, shape.made)
          << (saved ? "a save said to be made was lost:" : "neither the old set nor the new:")
          << show(after) << "; on the disk at the cut:" << show(image);
      ++new_pairs;
    }
  }
}

// Starts with what a killed program left: a committed save it had not finished (a third
// pair, which recovery puts in place), and temporaries of one it had not committed.
const Disk kMid = {{"d/savegame.001", "12\r\n40\r\n20\r\n1\r\n1\r\n1\r\n1\r\n60\r\n"},
                   {"d/robostat.001", orb_table(40)}};
Disk with_leftovers(Disk start, bool committed) {
  for (const auto& [name, bytes] : kMid) start[name + ".qm-new.55"] = bytes;
  if (committed) start["d/savegame.001.qm-commit.55"] = "";
  return start;
}
const Disk kLeftoverStarts[] = {with_leftovers(kOld, true), with_leftovers(kOld, false),
                                with_leftovers({}, true)};

TEST(PowerLoss, ACutAtEveryStepOfASaveLeavesTheOldPairOrTheNewAndNeverLosesAMadeSave) {
  for (const Shape& shape : kShapes) {
    std::vector<Disk> starts;
    if (shape.fresh_folder) {
      starts.push_back({});
    } else if (shape.set.names.size() == 1) {
      starts = {{}, {{"d/savegame.001", kOld.at("d/savegame.001")}}};
    } else {
      starts.assign(std::begin(kStarts), std::end(kStarts));
      starts.insert(starts.end(), std::begin(kLeftoverStarts), std::end(kLeftoverStarts));
    }
    for (const Disk& start : starts) {
      SCOPED_TRACE(std::string(shape.name) + ", from" + show(start));
      PowerLossFiles clean(start);
      ASSERT_TRUE(save(clean, shape));
      ASSERT_EQ(clean.live(), shape.made);
      const int total = clean.steps();
      int old_pairs = 0;
      int new_pairs = 0;
      int unsaved = 0;
      // Cut n + 1 is the cut just after the save has said it was made.
      for (int cut = 1; cut <= total + 1; ++cut) {
        SCOPED_TRACE("power lost after step " + std::to_string(cut - 1) + " of " +
                     std::to_string(total));
        PowerLossFiles host(start);
        if (cut <= total) host.cut_after(cut - 1);
        const bool saved = save(host, shape);
        // Once its marker is on the disk the save is made, whatever step the cut stops.
        if (cut > total) {
          EXPECT_TRUE(saved);
        }
        unsaved += !saved;
        expect_old_or_new(host, start, saved, old_pairs, new_pairs, shape);
      }
      EXPECT_GT(unsaved, 0);
      EXPECT_GT(old_pairs, 0);
      EXPECT_GT(new_pairs, 0);
    }
  }
}

TEST(PowerLoss, AFailedFileFlushIsAFailedSaveThatStaysFailed) {
  for (const Disk& start : kStarts) {
    PowerLossFiles clean(start);
    ASSERT_TRUE(save(clean));
    int flushes = 0;
    for (int nth = 1;; ++nth) {
      PowerLossFiles host(start);
      host.fail_file_sync(nth);
      const int before = host.steps();
      const bool saved = save(host);
      if (saved && host.steps() - before == clean.steps()) {
        // The nth flush was never met: every file flush has been tried.
        break;
      }
      SCOPED_TRACE("file flush " + std::to_string(nth) + " fails");
      ++flushes;
      EXPECT_FALSE(saved) << "a failed flush was taken for a made save";
      int old_pairs = 0;
      int new_pairs = 0;
      expect_old_or_new(host, start, saved, old_pairs, new_pairs);
      EXPECT_EQ(new_pairs, 0) << "a save reported as failed was applied";
      ASSERT_LT(nth, 100);
    }
    EXPECT_GE(flushes, 2) << "both files of the pair are flushed";
  }
}

// A directory flush that fails, at each in turn: a save reported failed is never applied
// after the cut, one that went on is never lost.
TEST(PowerLoss, AFailedDirectoryFlushNeverTurnsAFailedSaveIntoAMadeOne) {
  for (const Disk& start : kStarts) {
    int failed = 0;
    int made = 0;
    for (int nth = 1; nth < 30; ++nth) {
      PowerLossFiles host(start);
      host.fail_directory_sync(nth);
      const bool saved = save(host);
      SCOPED_TRACE("directory flush " + std::to_string(nth) + " fails");
      int old_pairs = 0;
      int new_pairs = 0;
      expect_old_or_new(host, start, saved, old_pairs, new_pairs);
      if (!saved) {
        ++failed;
        EXPECT_EQ(new_pairs, 0) << "a save reported as failed was applied";
      } else {
        ++made;
      }
    }
    EXPECT_GT(failed, 0);
    EXPECT_GT(made, 0);
  }
}

// Faults after the marker that no flush can make durable: whatever the commit reports, the
// next start agrees with it (a save said to be made is there, one said to have failed is not).
TEST(PowerLoss, AFailureAfterTheMarkerIsReportedAsTheNextStartWillFindIt) {
  using Call = PowerLossFiles::Call;
  struct Row {
    const char* name;
    // Refused once the host is broken, and what breaks it.
    bool renames, flushes, markers, removals;
    bool broken_by_marker;  // else by the first refused rename
  };
  const Row rows[] = {
      {"renames refused, the take-back flushed", true, false, false, false, false},
      {"renames refused, no flush after them", true, true, false, false, false},
      {"renames refused, neither a flush nor a new marker after them", true, true, true, false,
       false},
      {"the marker's flush refused, and every one after", false, true, false, false, true},
      {"the marker's flush and its removal refused", false, true, false, true, true},
  };
  for (const Disk& start : kStarts) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.name) + (start.empty() ? ", no earlier save" : ""));
      PowerLossFiles host(start);
      bool broken = false;
      host.refuse([&](const Call& call) {
        const bool temporary = call.name.find(".qm-new.") != std::string::npos;
        const bool marker = call.name.find(".qm-commit.") != std::string::npos;
        if (call.kind == Call::Kind::Create && marker && row.broken_by_marker && !broken) {
          broken = true;
          return HostError::None;
        }
        if (call.kind == Call::Kind::Rename && temporary && row.renames) {
          broken = true;
          return HostError::Io;
        }
        if (!broken) return HostError::None;
        if ((call.kind == Call::Kind::SyncDirectory && row.flushes) ||
            (call.kind == Call::Kind::Create && marker && row.markers) ||
            (call.kind == Call::Kind::Remove && marker && row.removals))
          return HostError::Io;
        return HostError::None;
      });
      const bool saved = save(host);
      ASSERT_TRUE(broken);
      EXPECT_EQ(recovered(host.live()), saved ? kNew : start)
          << (saved ? "a save said to be made was lost" : "a failed save was applied");
    }
  }
}

const char* const kReport = "d/report.json";

// Every image of a whole-file write cut at each step: the old file or the new, and the new
// when the write said it was made.
TEST(PowerLoss, ACutAtEveryStepOfAWholeFileWriteLeavesTheOldFileOrTheNew) {
  const std::string old_bytes = "{\"old\": true}\n";
  const std::string new_bytes = "{\"new\": true, \"passes\": 42}\n";
  for (const std::optional<std::string>& start :
       {std::optional<std::string>(old_bytes), std::optional<std::string>()}) {
    const Disk disk = start ? Disk{{kReport, *start}} : Disk{};
    PowerLossFiles clean(disk);
    std::string error;
    ASSERT_TRUE(write_whole_file(clean, kReport, new_bytes.data(), new_bytes.size(), error))
        << error;
    const int total = clean.steps();
    ASSERT_GT(total, 0);
    for (int cut = 1; cut <= total + 1; ++cut) {
      SCOPED_TRACE("power lost after step " + std::to_string(cut - 1) + " of " +
                   std::to_string(total));
      PowerLossFiles host(disk);
      if (cut <= total) host.cut_after(cut - 1);
      const bool written =
          write_whole_file(host, kReport, new_bytes.data(), new_bytes.size(), error);
      EXPECT_EQ(written, cut > total);
      for (const Disk& image : host.crash_images()) {
        const auto found = image.find(kReport);
        const std::optional<std::string> after =
            found == image.end() ? std::nullopt : std::optional<std::string>(found->second);
        if (written) {
          EXPECT_EQ(after, new_bytes) << "a write said to be made was lost";
        } else {
          EXPECT_TRUE(after == start || after == new_bytes) << "torn: " << after.value_or("none");
        }
      }
    }
    // A failed flush: the write says so, and the old file stays.
    PowerLossFiles failing(disk);
    failing.fail_file_sync(1);
    EXPECT_FALSE(write_whole_file(failing, kReport, new_bytes.data(), new_bytes.size(), error));
    for (const Disk& image : failing.crash_images()) {
      const auto found = image.find(kReport);
      EXPECT_EQ(found == image.end() ? std::nullopt : std::optional<std::string>(found->second),
                start);
    }
  }
}

}  // namespace power_loss_rows
}  // namespace qm
