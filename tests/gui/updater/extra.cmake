# The Update program's window, offscreen, against the demo school.
target_link_libraries(${target} PRIVATE update_window)
add_dependencies(${target} orin-demo-school)
target_compile_definitions(${target} PRIVATE ORIN_DEMO_SCHOOL_EXE="$<TARGET_FILE:orin-demo-school>")
