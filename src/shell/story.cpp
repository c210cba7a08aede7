/*
 * Shows two fixed pages of text, each held until a key is pressed. The wording sits in constant
 * tables, and the page functions print it from the top down, so a line's row follows from the
 * lines printed before it. The pictures on the first page have fixed positions instead and must be
 * kept in step with the text by hand.
 */
#include <string>
#include <string_view>

#include "game/game.h"
#include "shell/screens.h"

namespace qm {

namespace {

// Used for centring only and not read from the screen's mode, so in a mode of another width the
// centred lines would be off.
constexpr int kColumns = 80;

std::string centred(std::string_view line) {
  // The division rounds down: the 17 characters of "Fenlight Software" get 31 blanks before them,
  // with 32 columns left after. The line must not be longer than kColumns, as the subtraction is
  // unsigned.
  const std::size_t lead = (kColumns - line.size()) / 2;
  return std::string(lead, ' ') + std::string(line);
}

void blank_lines(Text& text, int count) {
  // An empty text only ends the current line, so this gives count blank rows when the cursor is at
  // column 1, as it is after print_text_line.
  for (int i = 0; i < count; ++i) text.print_text_line("");
}

// A picture and the position given to put_sprite, which is separate from the 1-based text rows and
// columns.
struct StoryPicture {
  SpriteId id;
  int x;
  int y;
};

// Put into the six blank rows left for them (and around them).
constexpr StoryPicture kPagePictures[] = {
    {SpriteId::Qmzkeys1, 250, 230}, {SpriteId::Tanke, 130, 240},    {SpriteId::Tbot02, 450, 265},
    {SpriteId::Key01, 510, 265},    {SpriteId::Sqwall01, 130, 290}, {SpriteId::Exit01, 540, 160},
    {SpriteId::DoorP, 70, 265},
};

// Each line is printed from column 1, so it should fit the screen's width: a longer one would be
// broken wherever the row ends, even inside a word.
constexpr std::string_view kBackground[] = {
    " The evil General Kromm is at war with your people and their fragile world.",
    " In a battle to save your home world from his minions you strayed from the",
    " field, stumbled into his labyrinth deep in the marsh, and now you are lost.",
};
constexpr std::string_view kCallToArms = " Escape or die trying: your home world needs your help!";
constexpr std::string_view kDirections[] = {
    " Use your Arrow Keys to control movement and your space bar to stop.",
    " Press the Q key to quit and save the game (save optional).",
    " You must find keys to unlock the doors to gain access to the EXIT!",
    " Pressing the S key toggles your speed. You have no weapon.",
};
constexpr std::string_view kWarning[] = {
    " Beware! The keys are guarded by the evil Orbs that watch over the labyrinth.",
    " The Orbs are busy building the labyrinth, and your blundering annoys them.",
    " They will stop at nothing to reach you, even tearing down walls to do it.",
    " Mind the older block walls: some of them are jagged, and the treads of",
    " your tank may get caught on them.",
};

constexpr std::string_view kEpisodeNotice = "This is Episode 1 of the Quellmarsh trilogy.";
constexpr std::string_view kOrdering =
    " To order Episodes 2 and 3, send your name and address with payment to:";
constexpr std::string_view kAddress[] = {
    "Fenlight Software",
    "7 Reedbank Row, Lower Marshby",
    "Quellshire QM1 4RX",
};
constexpr std::string_view kPayment =
    " Enclose a cheque or postal order for 9.95 per episode; postage is free.";
constexpr std::string_view kEpisode2 = "     EPISODE 2: The Sunken Foundry";
constexpr std::string_view kEpisode3 = "     EPISODE 3: Kromm's Last Stand";
constexpr std::string_view kOffer[] = {
    " Order both episodes together and we add a printed map of the Quellmarsh",
    " labyrinth and a booklet of hints, free of charge.",
    " Thank you for playing!",
};

// N is deduced from the table, so lines can be added to one without a count to update; the rows
// below it then move down.
template <std::size_t N>
void print_lines(Text& text, const std::string_view (&lines)[N]) {
  for (std::string_view line : lines) text.print_text_line(line);
}

// Page 1: the background, the controls and the dangers. Rows count from 1 after the clear.
void show_story_page(Game& game) {
  Text& text = game.svc.text;
  text.set_text_color(14);
  game.svc.screen.clear_screen();
  text.print_text_line(" This is the story...");

  text.set_text_color(10);
  blank_lines(text, 1);
  print_lines(text, kBackground);
  blank_lines(text, 1);
  text.print_text_line(kCallToArms);
  blank_lines(text, 1);

  text.set_text_color(14);
  text.print_text_line(" Directions: ");
  blank_lines(text, 1);

  text.set_text_color(11);
  print_lines(text, kDirections);
  // The text above fills rows 1 to 14, so the gap is rows 15 to 20. Adding a line above moves the
  // gap but not the pictures.
  blank_lines(text, 6);

  // With Xor a picture is combined with what is already on the screen, so the order of the table
  // does not matter where pictures overlap.
  for (const StoryPicture& picture : kPagePictures)
    game.svc.screen.put_sprite(picture.x, picture.y, game.sprite(picture.id), SpriteAction::Xor);

  text.set_text_color(9);
  blank_lines(text, 3);
  print_lines(text, kWarning);

  // The key itself is not used: whichever is pressed leads on to the next page.
  game.svc.keyboard.wait_key();
}

// Page 2: where to order the rest of the trilogy.
void show_ordering_page(Game& game) {
  Text& text = game.svc.text;
  game.svc.screen.clear_screen();
  // No characters are printed here, so the colour left by the first page does not show. With the
  // two blank rows below, the notice lands on row 6.
  blank_lines(text, 3);

  text.set_text_color(13);
  blank_lines(text, 2);
  text.print_text_line(centred(kEpisodeNotice));

  text.set_text_color(14);
  text.print_text_line(kOrdering);
  blank_lines(text, 2);

  text.set_text_color(15);
  for (std::string_view line : kAddress) text.print_text_line(centred(line));
  blank_lines(text, 1);
  text.print_text_line(kPayment);
  blank_lines(text, 1);

  text.set_text_color(11);
  text.print_text_line(kEpisode2);
  blank_lines(text, 1);
  text.print_text_line(kEpisode3);
  blank_lines(text, 2);
  print_lines(text, kOffer);

  game.svc.keyboard.wait_key();
}

}  // namespace

void show_story(Game& game) {
  show_story_page(game);
  show_ordering_page(game);
}

}  // namespace qm
