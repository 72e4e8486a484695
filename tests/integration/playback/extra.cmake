# The tests start the demo school as a child process.
add_dependencies(${target} orin-demo-school)
target_compile_definitions(${target} PRIVATE ORIN_DEMO_SCHOOL_EXE="$<TARGET_FILE:orin-demo-school>")
