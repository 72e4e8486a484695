# The main window's side of a hand-off in this process, real clients as separate processes, and
# the installed program opened through the desktop's "orinplayer:" links.
add_dependencies(${target} orin-demo-school orin_skin orin_language orin_players OrinPlayer Update)
target_compile_definitions(${target} PRIVATE
  ORIN_DEMO_SCHOOL_EXE="$<TARGET_FILE:orin-demo-school>"
  ORIN_PLAYER_EXE="$<TARGET_FILE:OrinPlayer>"
  ORIN_BUILD_DIR="${CMAKE_BINARY_DIR}")
