# The download page, the download selection window and the settings window against the demo
# school; mouse clicks and keys on their controls.
add_dependencies(${target} orin-demo-school orin_skin orin_language)
target_compile_definitions(${target} PRIVATE
  ORIN_DEMO_SCHOOL_EXE="$<TARGET_FILE:orin-demo-school>"
  ORIN_DEMO_MEDIA_DIR="${CMAKE_SOURCE_DIR}/demo/school/media/")
find_package(Qt6 REQUIRED COMPONENTS Test)
target_link_libraries(${target} PRIVATE Qt6::Test)
