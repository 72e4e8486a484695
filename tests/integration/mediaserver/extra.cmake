# The tests run the media server and the download engine against the demo school, started as a
# child process on free ports with a media folder of the test's own (the sample media plus a
# file larger than one connection carries).
add_dependencies(${target} orin-demo-school)
target_compile_definitions(${target} PRIVATE
  ORIN_DEMO_SCHOOL_EXE="$<TARGET_FILE:orin-demo-school>"
  ORIN_DEMO_MEDIA_DIR="${CMAKE_SOURCE_DIR}/demo/school/media/")
