add_dependencies(${target} orin-demo-school orin_skin orin_language OrinPlayer)
target_compile_definitions(${target} PRIVATE
  ORIN_DEMO_SCHOOL_EXE="$<TARGET_FILE:orin-demo-school>"
  ORIN_PLAYER_EXE="$<TARGET_FILE:OrinPlayer>")
