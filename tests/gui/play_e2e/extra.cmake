# The whole client against the demo school: the main window signed in, the browser's play links,
# the play window with the player pages from the media server, and the progress reaching the school.
find_package(Qt6 REQUIRED COMPONENTS Test)
target_link_libraries(${target} PRIVATE Qt6::Test)
add_dependencies(${target} orin-demo-school orin_skin orin_language orin_players)
target_compile_definitions(${target} PRIVATE
  ORIN_DEMO_SCHOOL_EXE="$<TARGET_FILE:orin-demo-school>"
  ORIN_DEMO_MEDIA_DIR="${CMAKE_SOURCE_DIR}/demo/school/media/"
  ORIN_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/tests/screens/")
