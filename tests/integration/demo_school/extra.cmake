# The tests start the real demo school and read the sample media it serves.
add_dependencies(${target} orin-demo-school)
target_compile_definitions(${target} PRIVATE
  ORIN_DEMO_SCHOOL_EXE="$<TARGET_FILE:orin-demo-school>"
  ORIN_DEMO_MEDIA_DIR="${CMAKE_SOURCE_DIR}/demo/school/media/"
  ORIN_DEMO_SCHOOL_SOURCE_DIR="${CMAKE_SOURCE_DIR}/demo/school/")
