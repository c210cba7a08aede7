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
       {Tankn,   Tanke,    Tanks,    Tankw,    Tbot02,   Qmzkeys1, Energy01, Key01,   Key02,
        Key03,   Key04,    DoorY,    DoorG,    DoorP,    DoorM,    Hwall01,  Vwall01, Hwall02,
        Vwall02, Sqwall01, Sqwall02, Sqwall03, Sqwall04, Border01, Menu01,   Exit01})
    create_slot(game, id);
  game.grid = RoomGrid(allocate_int_array(1, kCellsPerRoom));
  create_slot(game, Title1);
  create_slot(game, Title2);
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
