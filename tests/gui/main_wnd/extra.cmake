add_dependencies(${target} orin-demo-school orin_skin orin_language OrinPlayer)
target_compile_definitions(${target} PRIVATE
  ORIN_DEMO_SCHOOL_EXE="$<TARGET_FILE:orin-demo-school>"
  ORIN_PLAYER_EXE="$<TARGET_FILE:OrinPlayer>")
# Mouse clicks and double-clicks on the window's controls.
find_package(Qt6 REQUIRED COMPONENTS Test)
target_link_libraries(${target} PRIVATE Qt6::Test)
