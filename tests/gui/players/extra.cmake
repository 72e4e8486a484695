# The player pages in the real QtWebEngine, served by a real media server whose download engine
# fetches from the demo school (a child process on free ports, with the sample media).
add_dependencies(${target} orin-demo-school orin_players)
target_compile_definitions(${target} PRIVATE
  ORIN_DEMO_SCHOOL_EXE="$<TARGET_FILE:orin-demo-school>"
  ORIN_DEMO_MEDIA_DIR="${CMAKE_SOURCE_DIR}/demo/school/media/"
  ORIN_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/tests/screens/")
find_package(Qt6 REQUIRED COMPONENTS Test)
target_link_libraries(${target} PRIVATE Qt6::Test)
