#include "shell/start_up.h"

#include <string>

#include "game/game.h"
#include "saves/saved_game.h"

namespace qm {

namespace {

void create_slot(Game& game, SpriteId id) {
  game.sprites[id] = Sprite(allocate_int_array(1, slot_info(id).capacity));
}

// Every slot and table exists, zero-filled, before the first file is read. The order of
// creation is not the load order: it is the order in which memory is claimed, so an
// "Out of memory" strikes at the same point.
void create_slots_and_tables(Game& game) {
  using enum SpriteId;
  for (SpriteId id :
       {tankn,   tanke,    tanks,    tankw,    tbot02,   qmzkeys1, energy01, key01,   key02,
        key03,   key04,    door_y,   door_g,   door_p,   door_m,   hwall01,  vwall01, hwall02,
        vwall02, sqwall01, sqwall02, sqwall03, sqwall04, border01, menu01,   exit01})
    create_slot(game, id);
  game.grid = RoomGrid(allocate_int_array(1, kCellsPerRoom));
  create_slot(game, title1);
  create_slot(game, title2);
  game.robostat = allocate_int_array(1, kRobostatEntries);
}

void load_sprite_catalogue(Game& game) {
  for (const SpriteSlotInfo& slot : sprite_slots()) {
    Sprite& sprite = game.sprites[slot.id];
    game.svc.files.load_memory_image(std::string(slot.file_name), sprite.words());
    sprite.decode();
  }
}

}  // namespace

void start_up(Game& game) {
  tidy_saved_game(game);
  create_slots_and_tables(game);
  load_sprite_catalogue(game);
  show_title_screen(game);
  run_main_menu(game);
}

}  // namespace qm
