# The language tests read the files that the build lays out in bin/Language.
add_dependencies(${target} orin_language)
# The built-in configuration, so the tests compare against the values chosen at configure time.
target_compile_definitions(${target} PRIVATE
  ORIN_DEFAULT_WEB_HOST="${ORIN_DEFAULT_WEB_HOST}"
  ORIN_DEFAULT_WEB_PORT=${ORIN_DEFAULT_WEB_PORT}
  ORIN_DEFAULT_GATEWAY_HOST="${ORIN_DEFAULT_GATEWAY_HOST}"
  ORIN_DEFAULT_GATEWAY_PORT=${ORIN_DEFAULT_GATEWAY_PORT}
  ORIN_DEFAULT_VERSION_URL="${ORIN_DEFAULT_VERSION_URL}"
  ORIN_DEFAULT_VERSERVER_HOST="${ORIN_DEFAULT_VERSERVER_HOST}"
  ORIN_DEFAULT_VERSERVER_PORT=${ORIN_DEFAULT_VERSERVER_PORT})
