// How large each shipped picture may be: the places where the game puts it decide.
#pragma once

#include <array>
#include <string_view>

namespace qm {

struct PictureBounds {
  std::string_view file_name;  // the sprite file, as in the catalogue
  int max_width;
  int max_height;
  int min_width = 1;  // the status picture must cover the strength bar's area
  int min_height = 1;
  std::string_view why;
};

inline constexpr int kCellPicture = 50;    // cell pictures are put 50 pixels apart
inline constexpr int kMovingPicture = 41;  // the square the tank's probes surround

inline constexpr std::array<PictureBounds, 28> kPictureBounds = {{
    {"key01.001", kCellPicture, kCellPicture, 1, 1, "a cell picture"},
    {"key02.001", kCellPicture, kCellPicture, 1, 1, "a cell picture"},
    {"key03.001", kCellPicture, kCellPicture, 1, 1, "a cell picture"},
    {"key04.001", kCellPicture, kCellPicture, 1, 1, "a cell picture"},
    {"door_y.001", kCellPicture, kCellPicture, 1, 1, "a cell picture"},
    {"door_m.001", kCellPicture, kCellPicture, 1, 1, "a cell picture"},
    {"door_g.001", kCellPicture, kCellPicture, 1, 1, "a cell picture"},
    {"door_p.001", kCellPicture, kCellPicture, 1, 1, "a cell picture"},
    {"tankn.001", kMovingPicture, kMovingPicture, 1, 1, "the tank's probe square"},
    {"tanke.001", kMovingPicture, kMovingPicture, 1, 1, "the tank's probe square"},
    {"tanks.001", kMovingPicture, kMovingPicture, 1, 1, "the tank's probe square"},
    {"tankw.001", kMovingPicture, kMovingPicture, 1, 1, "the tank's probe square"},
    {"tbot02.001", kMovingPicture, kMovingPicture, 1, 1, "the square an orb's hit blacks out"},
    {"hwall01.001", kCellPicture, kCellPicture, 1, 1, "a cell picture"},
    {"vwall01.001", kCellPicture, kCellPicture, 1, 1, "a cell picture"},
    {"hwall02.001", kCellPicture, kCellPicture, 1, 1, "a cell picture"},
    {"vwall02.001", kCellPicture, kCellPicture, 1, 1, "a cell picture"},
    {"sqwall01.001", kCellPicture, kCellPicture, 1, 1, "a cell picture"},
    {"sqwall02.001", kCellPicture, kCellPicture, 1, 1, "a cell picture"},
    {"sqwall03.001", kCellPicture, kCellPicture, 1, 1, "a cell picture"},
    {"sqwall04.001", kCellPicture, kCellPicture, 1, 1, "a cell picture"},
    {"border01.001", 20, 15, 1, 1, "the frame tiles put at x 620 and y 465"},
    // From x 220 it must stop short of the key slots at x 503, and cover the strength bar,
    // x 286..409 and y 467..473, from its corner (220, 463).
    {"energy01.001", 283, 17, 190, 11, "the status bar between x 220 and the key slots"},
    // The story's first page puts it at (250, 230), between its text rows and left of the
    // orb at x 450; the start room puts it at (250, 180).
    {"qmzkeys1.001", 200, 90, 1, 1, "the story page's gap from (250, 230)"},
    {"exit01.001", kCellPicture, kCellPicture, 1, 1, "a cell picture"},
    // The title's black field ends at x 622; title1 stays above title2 (y 221), title2
    // above the title's text (y 400); the menu at (220, 140) inside the field.
    {"title1.123", 487, 116, 1, 1, "the title's field above the second title picture"},
    {"title2.123", 487, 179, 1, 1, "the title's field above its text"},
    {"menu01.123", 402, 322, 1, 1, "the title's field"},
}};

}  // namespace qm
