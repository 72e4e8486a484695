# The version check against the demo school, and the Update program run as a real process with a
# stand-in for the client that it ends and starts again, and with the real client.
add_executable(updater_client_stand_in ${CMAKE_CURRENT_SOURCE_DIR}/integration/updater/stand_in/client_stand_in.cpp)
set_target_properties(updater_client_stand_in PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
add_dependencies(${target} orin-demo-school updater_client_stand_in orin_language)
target_compile_definitions(${target} PRIVATE
  ORIN_DEMO_SCHOOL_EXE="$<TARGET_FILE:orin-demo-school>"
  ORIN_CLIENT_STAND_IN_EXE="$<TARGET_FILE:updater_client_stand_in>")
if(TARGET Update)
  add_dependencies(${target} Update)
  target_compile_definitions(${target} PRIVATE ORIN_UPDATE_EXE="$<TARGET_FILE:Update>")
endif()
# The whole update with the real client.
if(TARGET OrinPlayer)
  add_dependencies(${target} OrinPlayer orin_skin orin_language orin_players)
  target_compile_definitions(${target} PRIVATE ORIN_PLAYER_EXE="$<TARGET_FILE:OrinPlayer>")
endif()
