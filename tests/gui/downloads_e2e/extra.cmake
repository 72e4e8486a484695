# Downloading end to end: the client (this test program in its client role) is started, killed
# with SIGKILL in the middle of its downloads and started again, against the demo school.
add_dependencies(${target} orin-demo-school orin_skin orin_language orin_players)
target_compile_definitions(${target} PRIVATE
  ORIN_DEMO_SCHOOL_EXE="$<TARGET_FILE:orin-demo-school>"
  ORIN_DEMO_MEDIA_DIR="${CMAKE_SOURCE_DIR}/demo/school/media/")
find_package(Qt6 REQUIRED COMPONENTS Test)
target_link_libraries(${target} PRIVATE Qt6::Test)
