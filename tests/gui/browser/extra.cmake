# The browser runs against the demo school, started as a child process on free ports.
add_dependencies(${target} orin-demo-school)
target_compile_definitions(${target} PRIVATE ORIN_DEMO_SCHOOL_EXE="$<TARGET_FILE:orin-demo-school>")
find_package(Qt6 REQUIRED COMPONENTS Test)
target_link_libraries(${target} PRIVATE Qt6::Test)
