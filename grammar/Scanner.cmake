# The message scanner: flex turns scanner.ll into a reentrant scanner compiled as C++, written
# next to the parser in the generated grammar folder; the component compiles it once the parser
# instance it belongs to exists. Full tables (-Cf): the same automaton, looked up faster.
find_package(FLEX 2.6 REQUIRED)

set(TV_SCANNER_CC ${TV_GRAMMAR_DIR}/MessageScanner.cc)
add_custom_command(
  OUTPUT ${TV_SCANNER_CC}
  COMMAND ${FLEX_EXECUTABLE} -Cf -o ${TV_SCANNER_CC} ${CMAKE_CURRENT_SOURCE_DIR}/scanner.ll
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/scanner.ll
  COMMENT "flex: message scanner -> ${TV_GRAMMAR_DIR}"
  VERBATIM)
add_custom_target(message_scanner DEPENDS ${TV_SCANNER_CC})

if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/ParserInstance.cpp)
  target_sources(tesscore PRIVATE ${TV_SCANNER_CC})
  # flex's skeleton defines helpers this scanner never calls.
  set_source_files_properties(${TV_SCANNER_CC} TARGET_DIRECTORY tesscore PROPERTIES
    GENERATED TRUE COMPILE_OPTIONS "-Wno-unused-function")
  add_dependencies(tesscore message_scanner grammar_check)
endif()
