# These tests run against the demo school, started as a child process on free ports.
add_dependencies(${target} orin-demo-school)
target_compile_definitions(${target} PRIVATE ORIN_DEMO_SCHOOL_EXE="$<TARGET_FILE:orin-demo-school>")
