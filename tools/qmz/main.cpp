// qmz: makes and inspects the game's data files: sprite files from PNG pictures and back,
// the room file from the text map and back, and the whole data directory from assets/.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "game/sprite_catalogue.h"
#include "level_map/level_map.h"
#include "qmz/levels_check_command.h"
#include "qmz/levels_render_command.h"
#include "qmz/picture_bounds.h"
#include "services/indexed_png.h"
#include "services/whole_file.h"
#include "sprite_encode/sprite_encode.h"

#ifndef QMZ_ASSETS_DIR
// Used when the build defines no path; being relative, it is looked up from the working directory.
#define QMZ_ASSETS_DIR "assets"
#endif
#ifndef QM_VERSION
#define QM_VERSION "unknown"
#endif

namespace {

namespace fs = std::filesystem;

// Kept apart from status 1, which main returns when a well-formed command fails at its work.
constexpr int kStatusUsage = 2;

// Failures travel up as this and end the program with one line on stderr.
struct Failure {
  std::string message;
};

// The noreturn mark lets bounds_of end in a call of this without a return value.
[[noreturn]] void fail(const std::string& message) {
  throw Failure{message};
}

// The limits of the files qmz reads, each well past what its format holds.
constexpr std::size_t kMaxLevelsFileBytes = 4u << 20;  // a whole levels file is 1 382 400
constexpr std::size_t kMaxMapBytes = 4u << 20;         // the map of a whole file is 25 kB
// A sprite file's header gives its size: nothing past the largest one it can give is read.
constexpr std::size_t kMaxSpriteFileBytes = qm::kMemoryImageHeaderBytes + 0xFFFF;

std::vector<std::uint8_t> read_file(const std::string& path, std::size_t limit) {
  std::vector<std::uint8_t> bytes;
  std::string error;
  if (!qm::read_whole_file(path, limit, bytes, error)) fail(error);
  return bytes;
}

// Replaces path at once: a failure never leaves half a file under its name.
void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::string error;
  if (!qm::write_whole_file(path, bytes.data(), bytes.size(), error)) fail(error);
}

// The result is in 16-bit words, the unit the encoder's capacity has. It must not be 0, which the
// encoder takes as no limit.
int largest_slot() {
  int largest = 0;
  for (const auto& slot : qm::sprite_slots()) largest = std::max(largest, slot.capacity);
  return largest;
}

// The slot whose file has this name, or none.
const qm::SpriteSlotInfo* slot_named(const std::string& file_name) {
  // The match is exact, letter case included; a name that differs in any way counts as no slot.
  for (const auto& slot : qm::sprite_slots())
    if (slot.file_name == file_name) return &slot;
  return nullptr;
}

// A slot without a row in kPictureBounds ends the run, so a sprite added to the catalogue needs a
// row there too. The reference stays valid because the table is a constant.
const qm::PictureBounds& bounds_of(std::string_view file_name) {
  for (const auto& bounds : qm::kPictureBounds)
    if (bounds.file_name == file_name) return bounds;
  fail(std::string(file_name) + ": no size bounds known");
}

// The encoder never sees the path, so its message gets the path in front; the PNG reader's message
// is passed on as it is.
std::vector<std::uint8_t> sprite_from_png(const std::string& png_path, int capacity) {
  qm::IndexedImage image;
  std::string error;
  if (!qm::read_indexed_png(png_path, image, error)) fail(error);
  std::vector<std::uint8_t> file;
  if (!qm::encode_sprite_file(image, capacity, file, error)) fail(png_path + ": " + error);
  return file;
}

void sprite_encode(const std::string& in, const std::string& out) {
  // A file named like a catalogue slot must fit that slot; any other, the largest slot.
  const auto* slot = slot_named(fs::path(out).filename().string());
  // Only the last part of the path counts: an OUT of build/key01.001 is held to the capacity of
  // key01.001.
  write_file(out, sprite_from_png(in, slot ? slot->capacity : largest_slot()));
}

void sprite_decode(const std::string& in, const std::string& out) {
  std::vector<std::uint8_t> bytes;
  std::string error;
  // At most 65542 bytes are of use: the 7-byte header and the 65535 bytes its 16-bit length can
  // announce. The decoder ignores what follows the payload.
  if (!qm::read_file_start(in, kMaxSpriteFileBytes, bytes, error)) fail(error);
  qm::IndexedImage image;
  if (!qm::decode_sprite_file(bytes.data(), bytes.size(), image, error)) fail(in + ": " + error);
  if (!qm::write_indexed_png(out, image, error)) fail(error);
}

std::vector<std::uint8_t> levels_from_map(const std::string& map_path) {
  const std::vector<std::uint8_t> text = read_file(map_path, kMaxMapBytes);
  qm::LevelCodes levels;
  std::string error;
  // The view points into text without a copy, so text has to outlive the parse.
  if (!qm::parse_level_map(
          std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), levels, error))
    fail(map_path + ": " + error);
  std::vector<std::uint8_t> bytes;
  if (!qm::levels_file_bytes(levels, bytes, error)) fail(map_path + ": " + error);
  return bytes;
}

// The map is parsed and turned into bytes before write_file is called, so a faulty map leaves an
// existing levels file untouched.
void levels_build(const std::string& in, const std::string& out) {
  write_file(out, levels_from_map(in));
}

void levels_dump(const std::string& in) {
  const std::vector<std::uint8_t> bytes = read_file(in, kMaxLevelsFileBytes);
  const qm::LevelCodes levels = qm::level_codes_of_file(bytes.data(), bytes.size());
  std::cout << qm::level_map_text(levels);
  // Buffered text can still fail to go out, so the stream is flushed before its state is tested.
  std::cout.flush();
  if (!std::cout) fail("cannot write the map to standard output");
}

// Works slot by slot and stops at the first failure. Sprite files written before it stay in the
// directory, and the levels file comes last, so its presence alone does not show that this run
// finished.
void make_data(const std::string& dir, const std::string& assets) {
  std::error_code ec;
  // With the error_code form a failure becomes a message naming the directory, and a directory
  // that already exists is no error.
  fs::create_directories(dir, ec);
  if (ec) fail(dir + ": cannot make the directory: " + ec.message());
  for (const auto& slot : qm::sprite_slots()) {
    const std::string file_name(slot.file_name);
    // The name is cut at its first dot: key01.001 gives key01 and so sprites/key01.png, title1.123
    // gives sprites/title1.png.
    const std::string stem = file_name.substr(0, file_name.find('.'));
    const std::string png = (fs::path(assets) / "sprites" / (stem + ".png")).string();
    qm::IndexedImage image;
    std::string error;
    if (!qm::read_indexed_png(png, image, error)) fail(error);
    // The slot's capacity limits only the bytes of a picture, not its shape, so the sides are
    // checked on their own. For energy01.001 a 190 x 11 picture passes, while 189 x 11 is refused
    // because it would end at x 408, short of the strength bar's last column, 409.
    const auto& bounds = bounds_of(slot.file_name);
    if (image.width > bounds.max_width || image.height > bounds.max_height ||
        image.width < bounds.min_width || image.height < bounds.min_height) {
      fail(png + ": " + std::to_string(image.width) + " x " + std::to_string(image.height) +
           " does not fit " + std::string(bounds.why) + " (" + std::to_string(bounds.min_width) +
           " x " + std::to_string(bounds.min_height) + " to " + std::to_string(bounds.max_width) +
           " x " + std::to_string(bounds.max_height) + ")");
    }
    std::vector<std::uint8_t> file;
    if (!qm::encode_sprite_file(image, slot.capacity, file, error)) fail(png + ": " + error);
    write_file((fs::path(dir) / file_name).string(), file);
  }
  const std::string map = (fs::path(assets) / "levels" / "labyrinth.txt").string();
  write_file((fs::path(dir) / qm::kLevelsFile).string(), levels_from_map(map));
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"qmz: makes and inspects the data files of Quellmarsh", "qmz"};
  app.set_version_flag("--version", std::string("qmz ") + QM_VERSION);
  app.require_subcommand(0, 1);
  std::string in, out, dir, assets = QMZ_ASSETS_DIR;

  auto* sprite = app.add_subcommand("sprite", "sprite files (pictures)");
  sprite->require_subcommand(1);
  auto* encode = sprite->add_subcommand(
      "encode",
      "a PNG in the 16 colours (indexed, or RGB of exact palette colours) into a "
      "sprite file; a file named like a game slot must fit that slot");
  encode->add_option("IN", in, "the PNG picture")->required();
  encode->add_option("OUT", out, "the sprite file to write")->required();
  auto* decode = sprite->add_subcommand("decode", "a sprite file into an indexed PNG");
  decode->add_option("IN", in, "the sprite file")->required();
  decode->add_option("OUT", out, "the PNG to write")->required();

  auto* levels = app.add_subcommand("levels", "the room file levels.001");
  levels->require_subcommand(1);
  auto* build = levels->add_subcommand("build", "the text map into a levels file");
  build->add_option("MAP", in, "the text map (docs/levels.md)")->required();
  build->add_option("OUT", out, "the levels file to write")->required();
  auto* dump = levels->add_subcommand("dump", "any levels file as the text map, on stdout");
  dump->add_option("IN", in, "the levels file")->required();
  const qmz::LevelsCheckCommand check(*levels);
  const qmz::LevelsRenderCommand render(*levels);

  auto* data = app.add_subcommand("data", "the 28 sprite files and levels.001 from assets/");
  data->add_option("DIR", dir, "the directory to write them into")->required();
  // No default shown: the build tree's path means nothing to an installed qmz.
  data->add_option("--assets", assets,
                   "the assets directory of a source tree; without it, the one qmz was built "
                   "from")
      ->type_name("DIR");

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& help) {
    return app.exit(help);
  } catch (const CLI::CallForAllHelp& help) {
    return app.exit(help);
  } catch (const CLI::CallForVersion& version) {
    return app.exit(version);
  } catch (const CLI::ParseError& error) {
    // A usage error: one line, and the usual status of one.
    std::cerr << "qmz: " << error.what() << " (see qmz --help)\n";
    return kStatusUsage;
  }
  if (app.get_subcommands().empty()) {
    std::cout << app.help();
    return kStatusUsage;
  }
  try {
    if (check.parsed()) return check.run();
    if (render.parsed()) return render.run();
    if (encode->parsed()) sprite_encode(in, out);
    if (decode->parsed()) sprite_decode(in, out);
    if (build->parsed()) levels_build(in, out);
    if (dump->parsed()) levels_dump(in);
    if (data->parsed()) make_data(dir, assets);
  } catch (const Failure& failure) {
    std::cerr << "qmz: " << failure.message << "\n";
    return 1;
  } catch (const std::bad_alloc&) {
    std::cerr << "qmz: out of memory\n";
    return 1;
  } catch (const std::exception& error) {
    std::cerr << "qmz: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
