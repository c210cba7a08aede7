# The data files the game reads: the 28 sprite files and levels.001. The data directory is
# made of these, and the page packs only these (never a save beside them).
set(QM_SPRITE_FILES
  key01.001 key02.001 key03.001 key04.001 door_y.001 door_m.001 door_g.001 door_p.001
  tankn.001 tanke.001 tanks.001 tankw.001 tbot02.001
  hwall01.001 vwall01.001 hwall02.001 vwall02.001
  sqwall01.001 sqwall02.001 sqwall03.001 sqwall04.001
  border01.001 qmzkeys1.001 energy01.001 exit01.001 title1.123 title2.123 menu01.123)
set(QM_DATA_FILES ${QM_SPRITE_FILES} levels.001)
